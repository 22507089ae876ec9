#pragma once
// What a transfer makes of a server's answer as the HTTP library hands it
// over. libcurl reads the status line, the headers, the announced length and
// a chunked body's chunks; it gives the body in pieces, and once the transfer
// has ended, how it ended and what it read. These are our decisions on what
// it gives, with no library and no socket in sight: http_transport.cpp feeds
// them from libcurl's calls, the fuzz target (tests/fuzz/fuzz_http_answer.cpp)
// from arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "update/http_transport.h"

namespace vostrel {

class AtomicFile;

// How a transfer ended, as far as the outcome depends on it.
enum class TransferEnd : std::uint8_t {
  Complete,          // the library saw the answer through
  UnsupportedScheme,  // a scheme other than http or https, or a redirect to one
  MalformedAddress,  // an address the library cannot read (also a redirect to an unknown scheme)
  NoConnection,      // the host or proxy not found, the connection refused
  GotNothing,        // connected, and not a byte came back
  TooLargeAnnounced,  // the announced length is past the largest allowed
  BodyRefused,       // AnswerBody::take refused a piece
  TimedOut,          // the limits of TransportLimits ran out
  Other,             // any other failure of the transfer
};

// What the library tells once a transfer has ended.
struct TransferFacts {
  TransferEnd end = TransferEnd::Complete;
  long status = 0;              // the last status line's code; 0 when none came
  long requestBytes = 0;        // bytes of the request sent
  std::int64_t announced = -1;  // the body length the server announced; -1 for none
  std::string words;            // the library's words for a failure
};

// One transfer's body, written to the caller's file as it comes.
class AnswerBody {
 public:
  AnswerBody() = default;
  AnswerBody(AtomicFile* file, std::uint64_t largest) : m_file(file), m_largest(largest) {}

  // A piece of the body of an answer with `status`: the bytes taken, all of
  // them, or 0 to end the transfer (a status other than 200, a body past the
  // largest allowed, a write that failed).
  [[nodiscard]] std::size_t take(long status, const char* data, std::size_t size);
  // The transfer's result, once it has ended as `facts` say.
  [[nodiscard]] DownloadResult result(const TransferFacts& facts, const TransportLimits& limits) const;

  [[nodiscard]] std::uint64_t bytes() const noexcept { return m_bytes; }
  [[nodiscard]] std::uint64_t largest() const noexcept { return m_largest; }

 private:
  [[nodiscard]] DownloadOutcome outcomeOf(const TransferFacts& facts) const;

  AtomicFile* m_file = nullptr;
  std::uint64_t m_largest = 0;
  std::uint64_t m_bytes = 0;
  bool m_refused = false;   // the status was not 200: the body is not wanted
  bool m_tooLarge = false;  // the body went past m_largest
  std::string m_problem;    // a write failure
};

}  // namespace vostrel
