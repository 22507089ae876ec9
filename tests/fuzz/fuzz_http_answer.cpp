// A server's answer as libcurl hands it over, on arbitrary bytes: the status,
// the body in pieces of any size, how the transfer ended and the length the
// server announced, through the same AnswerBody the transport's callbacks
// feed, into a real safe save.
//
// Input: one byte for how the transfer ends, two for the status, one for the
// request's size, two for the largest body allowed, one for the announced
// length, then pieces of the body, each a length byte and its bytes. What
// must hold is checked with a trap.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "update/http_answer.h"
#include "update/words_ru.h"

namespace {

using namespace vostrel;

using fuzz::Check;

// Reads the input from the front.
class Input {
 public:
  explicit Input(std::string_view bytes) : m_bytes(bytes) {}
  std::uint8_t byte() {
    if (m_bytes.empty()) return 0;
    const auto value = static_cast<std::uint8_t>(m_bytes.front());
    m_bytes.remove_prefix(1);
    return value;
  }
  std::uint16_t word() { return static_cast<std::uint16_t>(byte() << 8 | byte()); }
  std::string_view take(std::size_t count) {
    const std::string_view piece = m_bytes.substr(0, count);
    m_bytes.remove_prefix(piece.size());
    return piece;
  }
  [[nodiscard]] bool empty() const { return m_bytes.empty(); }

 private:
  std::string_view m_bytes;
};

// Every end but BodyRefused, which only a refused piece brings.
constexpr TransferEnd kEnds[] = {TransferEnd::Complete,     TransferEnd::UnsupportedScheme, TransferEnd::MalformedAddress,
                                 TransferEnd::NoConnection, TransferEnd::GotNothing,        TransferEnd::TooLargeAnnounced,
                                 TransferEnd::TimedOut,     TransferEnd::Other};

// The file the body is saved to, in the fuzz folder.
const std::filesystem::path& Target() {
  static const std::filesystem::path target = fuzz::Folder() / "body";
  return target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::uint8_t endByte = input.byte();
  TransferFacts facts;
  facts.end = kEnds[endByte % std::size(kEnds)];
  // Mostly 200, the status that lets a body in; any other code too.
  const std::uint16_t statusWord = input.word();
  facts.status = statusWord < 0x8000 ? 200 : statusWord % 1000;
  facts.requestBytes = input.byte();
  const std::uint64_t largest = input.word();
  const std::uint8_t announcedByte = input.byte();
  facts.words = "the library's words";

  AtomicFile file;
  Check(file.open(Target()).empty());
  AnswerBody body(&file, largest);
  std::string taken;
  bool refused = false;
  while (!input.empty() && !refused) {
    const std::string_view piece = input.take(input.byte());
    if (piece.empty()) continue;  // libcurl hands over no empty piece
    const std::size_t took = body.take(facts.status, piece.data(), piece.size());
    Check(took == 0 || took == piece.size());
    if (took == piece.size()) {
      taken.append(piece);
    } else {
      refused = true;
      Check(facts.status != 200 || piece.size() > largest - taken.size());
    }
    Check(body.bytes() == taken.size() && taken.size() <= largest);
  }
  if (refused) facts.end = TransferEnd::BodyRefused;
  // The announced length: none, the length that came, or another.
  switch (announcedByte % 3) {
    case 0:
      facts.announced = -1;
      break;
    case 1:
      facts.announced = static_cast<std::int64_t>(taken.size());
      break;
    default:
      facts.announced = announcedByte;
  }

  const DownloadResult result = body.result(facts, TransportLimits{});
  Check(result.bytes == taken.size());
  Check(result.ok() == (facts.end == TransferEnd::Complete && facts.status == 200 &&
                        (facts.announced < 0 || static_cast<std::uint64_t>(facts.announced) == taken.size())));
  if (refused) {
    Check(result.outcome == (facts.status != 200 ? DownloadOutcome::HttpStatus : DownloadOutcome::TooLarge));
  }
  if (result.outcome == DownloadOutcome::TooLarge) Check(result.largest == largest);
  Check(!Describe(result).empty() && !DescribeRu(result).empty());
  if (result.ok()) {
    // What came is what is saved, to the byte.
    Check(file.commit().empty());
    std::string saved;
    Check(ReadWholeFile(Target(), saved, largest + 1) == ReadStatus::Read && saved == taken);
  }
  return 0;
}
