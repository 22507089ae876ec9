#pragma once
// GET of one URL into one file, with libcurl.
//
// The body goes through a safe save (AtomicFile): the target is replaced only
// when the server answered 200 and sent the whole announced body; any other
// end leaves the target as it was and no temporary file behind. Only http and
// https are fetched, redirects are followed only to them, every cache is
// bypassed, proxies come from the environment or the system's settings
// (system_proxy.h). One transport keeps one connection alive across its
// downloads.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vostrel {

class AtomicFile;

enum class DownloadOutcome {
  Ok,
  NoInternetAccess,  // the HTTP library could not be started
  CannotConnect,     // no connection: host not found, refused, timed out, malformed URL
  HttpStatus,        // the server answered with a status other than 200
  TransferBroken,    // the body ended early, stalled, or the connection dropped
  WriteFailed,       // the local file could not be written
  RefusedScheme,     // a scheme other than http or https, directly or by a redirect
};

struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::Ok;
  long status = 0;         // the HTTP status, when one was received
  std::string problem;     // WriteFailed: the reason; otherwise the library's words, if any
  std::uint64_t bytes = 0; // body bytes received

  [[nodiscard]] bool ok() const noexcept { return outcome == DownloadOutcome::Ok; }
};

// A result in words for the user, e.g. "HTTP status 404".
[[nodiscard]] std::string Describe(const DownloadResult& result);

struct TransportLimits {
  long connectSeconds = 15;    // to open the connection
  long stalledSeconds = 30;    // a body slower than 1 byte/s for this long is dropped
};

// The agent text: "Vostrel/<version>".
[[nodiscard]] std::string UserAgent();

class HttpTransport {
 public:
  explicit HttpTransport(TransportLimits limits = {});
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // Fetches `url` (absolute) into `target`. The body is written in pieces of
  // at most kPieceSize bytes.
  [[nodiscard]] DownloadResult download(const std::string& url, const std::filesystem::path& target);
  // Fetches `url` into `file`, opened by the caller and left to it to commit
  // when the result is Ok (and to discard otherwise).
  [[nodiscard]] DownloadResult download(const std::string& url, AtomicFile& file);

  static constexpr std::size_t kPieceSize = 1025;

  // Called again and again while a download runs (as data arrives, and about
  // once a second while none does), so that a window can stay painted.
  std::function<void()> whileWaiting;

 private:
  struct Handle;
  std::unique_ptr<Handle> m_handle;
};

}  // namespace vostrel
