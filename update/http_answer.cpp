#include "update/http_answer.h"

#include <algorithm>

#include "platform/atomic_file.h"

namespace vostrel {

std::size_t AnswerBody::take(long status, const char* data, std::size_t size) {
  if (status != 200) {
    m_refused = true;
    return 0;
  }
  // A body of unannounced size is counted here; an announced one larger than
  // the limit never starts (TooLargeAnnounced).
  if (size > m_largest - m_bytes) {
    m_tooLarge = true;
    return 0;
  }
  for (std::size_t at = 0; at < size; at += HttpTransport::kPieceSize) {
    const std::size_t piece = std::min(HttpTransport::kPieceSize, size - at);
    if (std::string problem = m_file->write(data + at, piece); !problem.empty()) {
      m_problem = std::move(problem);
      return 0;
    }
  }
  m_bytes += size;
  return size;
}

DownloadOutcome AnswerBody::outcomeOf(const TransferFacts& facts) const {
  switch (facts.end) {
    case TransferEnd::Complete:
      return DownloadOutcome::Ok;
    case TransferEnd::UnsupportedScheme:
      return DownloadOutcome::RefusedScheme;
    case TransferEnd::MalformedAddress:
      // A libcurl built for HTTP alone (the Windows one) knows no other
      // scheme and calls a redirect to one a malformed address.
      return facts.status >= 300 && facts.status < 400 ? DownloadOutcome::RefusedScheme
                                                       : DownloadOutcome::CannotConnect;
    case TransferEnd::NoConnection:
      return DownloadOutcome::CannotConnect;
    case TransferEnd::GotNothing:
      return DownloadOutcome::NoAnswer;
    case TransferEnd::TooLargeAnnounced:
      return DownloadOutcome::TooLarge;
    case TransferEnd::BodyRefused:
      if (m_refused) return DownloadOutcome::HttpStatus;
      if (m_tooLarge) return DownloadOutcome::TooLarge;
      if (!m_problem.empty()) return DownloadOutcome::WriteFailed;
      return DownloadOutcome::TransferBroken;
    case TransferEnd::TimedOut:
      // Too slow once the status line came; before it, silent when the
      // request went out, and no connection at all when it did not.
      if (facts.status != 0) return DownloadOutcome::TooSlow;
      return facts.requestBytes > 0 ? DownloadOutcome::NoAnswer : DownloadOutcome::CannotConnect;
    case TransferEnd::Other:
      // Broken before the request went out: no connection was made (Wine
      // reports a refused connection as a socket that is not connected).
      return facts.requestBytes > 0 ? DownloadOutcome::TransferBroken : DownloadOutcome::CannotConnect;
  }
  return DownloadOutcome::TransferBroken;
}

DownloadResult AnswerBody::result(const TransferFacts& facts, const TransportLimits& limits) const {
  DownloadResult result;
  result.status = facts.status;
  result.bytes = m_bytes;
  if (facts.end != TransferEnd::Complete) {
    result.outcome = outcomeOf(facts);
    switch (result.outcome) {
      case DownloadOutcome::WriteFailed:
        result.problem = m_problem;
        break;
      // Worded from the limits alone: the library's words would only repeat them.
      case DownloadOutcome::TooSlow:
        result.slowestBytesPerSecond = limits.slowestBytesPerSecond;
        result.waitedSeconds = limits.stalledSeconds;
        break;
      case DownloadOutcome::TooLarge:
        result.largest = m_largest;
        break;
      case DownloadOutcome::NoAnswer:
        if (facts.end == TransferEnd::TimedOut) {
          result.waitedSeconds = limits.stalledSeconds;
          break;
        }
        [[fallthrough]];
      default:
        result.problem = facts.words;
    }
    return result;
  }
  if (result.status != 200) {
    result.outcome = DownloadOutcome::HttpStatus;
    return result;
  }
  if (facts.announced >= 0 && static_cast<std::uint64_t>(facts.announced) != m_bytes) {
    result.outcome = DownloadOutcome::TransferBroken;
    result.announced = facts.announced;
  }
  return result;
}

}  // namespace vostrel
