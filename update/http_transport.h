#pragma once
// GET of one URL into one file, with libcurl.
//
// The body goes through a safe save (AtomicFile): the target is replaced only
// when the server answered 200 and sent the whole announced body; any other
// end leaves the target as it was and no temporary file behind. Only http and
// https are fetched, redirects are followed only to them, every cache is
// bypassed, proxies come from the environment or the system's settings
// (system_proxy.h). One transport keeps its connections alive across its
// downloads. No server holds a download for ever: one that keeps silent or
// sends too slowly is given up after the limits below, and a body larger than
// the caller allows is given up at once.
//
// Several downloads run at once with start() and run():
//
//   transport.start(id, url, file, largest);      // as many as the caller wants in flight
//   while (transport.running() > 0)
//     for (const FinishedDownload& done : transport.run()) ...   // each comes back once
//
// Each ends as download() would, with the same outcomes and limits of its
// own. The caller bounds how many run; the transport sets no limit of
// connections, so a transfer started is never queued inside the library: it
// takes a kept idle connection, or a stream of an https server's HTTP/2
// connection (after waiting for that connection's handshake to learn whether
// it offers HTTP/2), or opens a connection of its own at once. So a transfer
// running has its request on the wire, or its connection being made, against
// HTTP/1.0 servers that close each connection, HTTP/1.1 servers that keep
// them, and HTTP/2 alike.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "update/tree_path.h"

namespace vostrel {

class AtomicFile;

enum class DownloadOutcome {
  Ok,
  NoInternetAccess,  // the HTTP library could not be started
  CannotConnect,     // no connection: host not found, refused, timed out, malformed URL
  NoAnswer,          // connected, but no status line came: the server kept silent or hung up
  HttpStatus,        // the server answered with a status other than 200
  TooSlow,           // the answer came slower than the limits allow
  TooLarge,          // the body is larger than the caller allows
  TransferBroken,    // the body ended early, or the connection dropped
  WriteFailed,       // the local file could not be written
  RefusedScheme,     // a scheme other than http or https, directly or by a redirect
};

struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::Ok;
  long status = 0;         // the HTTP status, when one was received
  std::string problem;     // WriteFailed: the file's reason; otherwise the library's words, if any
  TreeWay refused;         // WriteFailed: the target was refused before anything was fetched
  std::uint64_t bytes = 0; // body bytes received
  // The limit that ended the transfer, for its words: the seconds waited
  // (NoAnswer after a wait, TooSlow), the bytes a second (TooSlow), the
  // largest body allowed (TooLarge).
  long waitedSeconds = 0;
  long slowestBytesPerSecond = 0;
  std::uint64_t largest = 0;
  // TransferBroken: the body size the server announced, when fewer bytes came.
  std::int64_t announced = -1;

  [[nodiscard]] bool ok() const noexcept { return outcome == DownloadOutcome::Ok; }
};

// A result in English words, as vostrel-cli prints it: "HTTP status 404".
// The one place of the English words of the outcomes; the windows' are
// DescribeRu's (update/words_ru.h).
[[nodiscard]] std::string Describe(const DownloadResult& result);

// What a transfer may take. The defaults hold for real use; tests set small
// ones so that a hostile server is given up in a second.
struct TransportLimits {
  long connectSeconds = 15;  // to open the connection
  // An answer that moves fewer than slowestBytesPerSecond for stalledSeconds
  // is given up; so is a server that sends no status line for that long.
  long stalledSeconds = 30;
  long slowestBytesPerSecond = 1024;
  // A plugin file's body: the largest plugin file the program reads
  // (PluginFile::kLargestFile, out of this layer's sight; vostrel-cli, which
  // sees both, checks that they agree).
  std::uint64_t largestFile = std::uint64_t{256} << 20;
  std::uint64_t largestList = std::uint64_t{64} << 20;   // links.lst or web.lst: far more than a real list
};

// A transfer started with HttpTransport::start that has ended.
struct FinishedDownload {
  std::size_t id = 0;  // the caller's, given to start
  DownloadResult result;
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
  // at most kPieceSize bytes; one larger than `largest` bytes is given up
  // (TooLarge) as soon as it is announced or received.
  [[nodiscard]] DownloadResult download(const std::string& url, const std::filesystem::path& target,
                                        std::uint64_t largest);
  // Fetches `url` into `file`, opened by the caller and left to it to commit
  // when the result is Ok (and to discard otherwise). Not while transfers
  // started with start() are running.
  [[nodiscard]] DownloadResult download(const std::string& url, AtomicFile& file, std::uint64_t largest);

  // Starts fetching `url` into `file` beside the transfers already running;
  // its result comes back from run() under `id`. `file` is opened by the
  // caller, must stay until then, and is the caller's to commit or discard.
  void start(std::size_t id, const std::string& url, AtomicFile& file, std::uint64_t largest);
  // Moves the running transfers on, waiting at most kWaitMilliseconds when
  // none has ended, and returns those that have.
  [[nodiscard]] std::vector<FinishedDownload> run();
  // Transfers started and not yet returned by run().
  [[nodiscard]] std::size_t running() const noexcept;

  static constexpr std::size_t kPieceSize = 1025;
  static constexpr int kWaitMilliseconds = 50;

  // Called again and again while download() runs (at least every
  // kWaitMilliseconds, data or none), so that a window can stay painted and
  // answer its buttons.
  std::function<void()> whileWaiting;

 private:
  struct Handle;

  std::unique_ptr<Handle> m_handle;
};

}  // namespace vostrel
