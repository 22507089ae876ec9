#include "update/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <type_traits>

#include "platform/atomic_file.h"
#include "platform/shared_library.h"
#include "text/ascii.h"
#include "update/http_answer.h"
#include "update/system_proxy.h"

namespace vostrel {

namespace {

// libcurl's calls. The library is loaded with the first transport, not at
// start-up: with the libraries it brings, it would cost every start of the
// program some 20 ms, also those of commands that fetch nothing.
struct CurlCalls {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...);
  CURLM* (*multi_init)();
  CURLMcode (*multi_setopt)(CURLM* multi, CURLMoption option, ...);
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* curl);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* curl);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd* extra, unsigned count, int milliseconds, int* ready);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
  CURLMcode (*multi_cleanup)(CURLM* multi);
  CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...);
  void (*easy_cleanup)(CURL* curl);
  const char* (*easy_strerror)(CURLcode code);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
};

// The calls of libcurl, loaded and started once; nullptr when it cannot be had.
const CurlCalls* Curl() {
  static const CurlCalls* const calls = []() -> const CurlCalls* {
    void* library = LoadSharedLibrary(VOSTREL_CURL_LIBRARY);
    if (library == nullptr) return nullptr;
    static CurlCalls found{};
    bool all = true;
    const auto find = [&](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(SharedLibraryFunction(library, name));
      all = all && call != nullptr;
    };
    find(found.global_init, "curl_global_init");
    find(found.easy_init, "curl_easy_init");
    find(found.easy_setopt, "curl_easy_setopt");
    find(found.multi_init, "curl_multi_init");
    find(found.multi_setopt, "curl_multi_setopt");
    find(found.multi_add_handle, "curl_multi_add_handle");
    find(found.multi_remove_handle, "curl_multi_remove_handle");
    find(found.multi_perform, "curl_multi_perform");
    find(found.multi_poll, "curl_multi_poll");
    find(found.multi_info_read, "curl_multi_info_read");
    find(found.multi_cleanup, "curl_multi_cleanup");
    find(found.easy_getinfo, "curl_easy_getinfo");
    find(found.easy_cleanup, "curl_easy_cleanup");
    find(found.easy_strerror, "curl_easy_strerror");
    find(found.slist_append, "curl_slist_append");
    find(found.slist_free_all, "curl_slist_free_all");
    if (!all || found.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &found;
  }();
  return calls;
}

// One transfer: its easy handle, kept for the next transfer once this one
// has ended, and what it collects while curl runs it.
struct Transfer {
  CURL* curl = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  bool busy = false;
  std::size_t id = 0;
  AnswerBody body;
  bool sentAgain = false;  // once, on a new connection (retryOnNewConnection)
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  long status = 0;
  Curl()->easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  return transfer.body.take(status, data, size * count);
}

TransferEnd EndOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return TransferEnd::Complete;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return TransferEnd::UnsupportedScheme;
    case CURLE_URL_MALFORMAT:
      return TransferEnd::MalformedAddress;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return TransferEnd::NoConnection;
    case CURLE_GOT_NOTHING:
      return TransferEnd::GotNothing;
    case CURLE_FILESIZE_EXCEEDED:
      return TransferEnd::TooLargeAnnounced;
    case CURLE_WRITE_ERROR:
      return TransferEnd::BodyRefused;
    case CURLE_OPERATION_TIMEDOUT:
      return TransferEnd::TimedOut;
    default:
      return TransferEnd::Other;
  }
}

std::string Size(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

struct HttpTransport::Handle {
  CURLM* multi = nullptr;  // holds the kept connections between downloads
  curl_slist* headers = nullptr;
  std::string agent;
  ProxySetting httpProxy;
  ProxySetting httpsProxy;
  TransportLimits limits;
  // Stable addresses: curl holds pointers to each transfer and its buffer.
  std::vector<std::unique_ptr<Transfer>> transfers;
  std::size_t running = 0;
  // Ended before curl had them (no handle to be had): returned by the next run().
  std::vector<FinishedDownload> endedAtStart;

  // An idle transfer with its handle set up, or nullptr when none can be made.
  Transfer* idle();
  // What the ended transfer came to.
  [[nodiscard]] DownloadResult resultOf(const Transfer& transfer, CURLcode code) const;
  // Ends `transfer` and gives it back for the next one.
  FinishedDownload finish(Transfer& transfer, CURLcode code);
  // A kept connection can still hold bytes a server sent past its last body;
  // the next answer on it then starts with them and reads as no HTTP at all.
  // Such a request is sent once more, on a new connection: true when it was.
  bool retryOnNewConnection(Transfer& transfer, CURLcode code);
};

std::string UserAgent() { return std::string("Vostrel/") + VOSTREL_VERSION; }

HttpTransport::HttpTransport(TransportLimits limits) : m_handle(std::make_unique<Handle>()) {
  m_handle->limits = limits;
  if (Curl() == nullptr) return;
  m_handle->multi = Curl()->multi_init();
  if (m_handle->multi == nullptr) return;
  // Several transfers to one https server share one HTTP/2 connection where
  // it offers one.
  Curl()->multi_setopt(m_handle->multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  m_handle->agent = UserAgent();
  m_handle->headers = Curl()->slist_append(m_handle->headers, "Cache-Control: no-cache");
  m_handle->headers = Curl()->slist_append(m_handle->headers, "Pragma: no-cache");
  m_handle->httpProxy = SystemProxy("http");
  m_handle->httpsProxy = SystemProxy("https");
}

HttpTransport::~HttpTransport() {
  for (const auto& transfer : m_handle->transfers) {
    if (transfer->busy) Curl()->multi_remove_handle(m_handle->multi, transfer->curl);
    Curl()->easy_cleanup(transfer->curl);
  }
  if (m_handle->headers != nullptr) Curl()->slist_free_all(m_handle->headers);
  if (m_handle->multi != nullptr) Curl()->multi_cleanup(m_handle->multi);
}

Transfer* HttpTransport::Handle::idle() {
  for (const auto& transfer : transfers) {
    if (!transfer->busy) return transfer.get();
  }
  CURL* curl = Curl()->easy_init();
  if (curl == nullptr) return nullptr;
  auto& made = *transfers.emplace_back(std::make_unique<Transfer>());
  made.curl = curl;
  Curl()->easy_setopt(curl, CURLOPT_PRIVATE, &made);
  Curl()->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  Curl()->easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  Curl()->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl()->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Curl()->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  Curl()->easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  Curl()->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
  // Also while no status line has come: a silent server is given up too.
  Curl()->easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.slowestBytesPerSecond);
  Curl()->easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stalledSeconds);
  Curl()->easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kPieceSize));
  Curl()->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  Curl()->easy_setopt(curl, CURLOPT_ERRORBUFFER, made.error);
  Curl()->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  Curl()->easy_setopt(curl, CURLOPT_WRITEDATA, &made);
  return &made;
}

void HttpTransport::start(std::size_t id, const std::string& url, AtomicFile& file, std::uint64_t largest) {
  const auto endNow = [&](DownloadResult result) { m_handle->endedAtStart.push_back({id, std::move(result)}); };
  Transfer* const transfer = m_handle->multi != nullptr ? m_handle->idle() : nullptr;
  if (transfer == nullptr) {
    DownloadResult result;
    result.outcome = DownloadOutcome::NoInternetAccess;
    return endNow(std::move(result));
  }
  CURL* const curl = transfer->curl;
  largest = std::min<std::uint64_t>(largest, std::numeric_limits<curl_off_t>::max());
  transfer->id = id;
  transfer->body = AnswerBody(&file, largest);
  transfer->sentAgain = false;
  transfer->error[0] = '\0';
  Curl()->easy_setopt(curl, CURLOPT_FRESH_CONNECT, 0L);
  Curl()->easy_setopt(curl, CURLOPT_URL, url.c_str());
  Curl()->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(largest));
  const bool https = EqualsFolded(std::string_view(url).substr(0, 6), "https:");
  // Only TLS can offer HTTP/2: a transfer that starts while the first
  // connection to an https server is being made waits to learn whether it
  // can share it. Over plain http nothing is negotiated, and waiting would
  // queue every transfer behind one connection (one file at a time from a
  // server that closes each connection).
  Curl()->easy_setopt(curl, CURLOPT_PIPEWAIT, https ? 1L : 0L);
  const ProxySetting& proxy = https ? m_handle->httpsProxy : m_handle->httpProxy;
  // None set: libcurl goes back to the environment's.
  Curl()->easy_setopt(curl, CURLOPT_PROXY, proxy.proxy.empty() ? nullptr : proxy.proxy.c_str());
  Curl()->easy_setopt(curl, CURLOPT_NOPROXY, proxy.noProxy.empty() ? nullptr : proxy.noProxy.c_str());
  transfer->busy = true;
  if (Curl()->multi_add_handle(m_handle->multi, curl) != CURLM_OK) {
    transfer->busy = false;
    return endNow(m_handle->resultOf(*transfer, CURLE_FAILED_INIT));
  }
  ++m_handle->running;
}

std::size_t HttpTransport::running() const noexcept { return m_handle->running + m_handle->endedAtStart.size(); }

FinishedDownload HttpTransport::Handle::finish(Transfer& transfer, CURLcode code) {
  FinishedDownload ended{transfer.id, resultOf(transfer, code)};
  Curl()->multi_remove_handle(multi, transfer.curl);
  transfer.busy = false;
  transfer.body = AnswerBody();
  --running;
  return ended;
}

bool HttpTransport::Handle::retryOnNewConnection(Transfer& transfer, CURLcode code) {
  if (transfer.sentAgain || transfer.body.bytes() != 0 ||
      (code != CURLE_UNSUPPORTED_PROTOCOL && code != CURLE_WEIRD_SERVER_REPLY)) {
    return false;
  }
  long status = 0;
  long connects = 0;
  Curl()->easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
  Curl()->easy_getinfo(transfer.curl, CURLINFO_NUM_CONNECTS, &connects);
  if (status != 0 || connects != 0) return false;  // a real answer, or already a new connection
  Curl()->multi_remove_handle(multi, transfer.curl);
  transfer.sentAgain = true;
  transfer.error[0] = '\0';
  Curl()->easy_setopt(transfer.curl, CURLOPT_FRESH_CONNECT, 1L);
  // Not added again: finish() ends it with the first outcome.
  return Curl()->multi_add_handle(multi, transfer.curl) == CURLM_OK;
}

std::vector<FinishedDownload> HttpTransport::run() {
  std::vector<FinishedDownload> ended = std::move(m_handle->endedAtStart);
  m_handle->endedAtStart.clear();
  if (m_handle->running == 0) return ended;
  CURLM* const multi = m_handle->multi;
  const auto collect = [&] {
    int left = 0;
    while (const CURLMsg* message = Curl()->multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      void* owner = nullptr;
      Curl()->easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
      const CURLcode code = message->data.result;  // the message goes with the handle
      Transfer& transfer = *static_cast<Transfer*>(owner);
      if (!m_handle->retryOnNewConnection(transfer, code)) ended.push_back(m_handle->finish(transfer, code));
    }
  };
  int active = 0;
  bool broken = Curl()->multi_perform(multi, &active) != CURLM_OK;
  collect();
  // Short waits, so that the caller (a window's event loop) runs often while
  // a slow server sends nothing: libcurl's own progress calls slow down to
  // one a second then, and a window shown meanwhile stayed blank.
  if (!broken && ended.empty() && active > 0) {
    broken = Curl()->multi_poll(multi, nullptr, 0, kWaitMilliseconds, nullptr) != CURLM_OK ||
             Curl()->multi_perform(multi, &active) != CURLM_OK;
    collect();
  }
  if (broken) {
    // The library itself failed: no transfer can go on.
    for (const auto& transfer : m_handle->transfers) {
      if (transfer->busy) ended.push_back(m_handle->finish(*transfer, CURLE_FAILED_INIT));
    }
  }
  return ended;
}

DownloadResult HttpTransport::download(const std::string& url, const std::filesystem::path& target,
                                       std::uint64_t largest) {
  AtomicFile file;
  if (m_handle->multi != nullptr) {
    if (std::string problem = file.open(target); !problem.empty()) {
      DownloadResult failed;
      failed.outcome = DownloadOutcome::WriteFailed;
      failed.problem = std::move(problem);
      return failed;
    }
  }
  DownloadResult result = download(url, file, largest);
  if (!result.ok()) return result;  // the file's destructor discards what was written
  if (std::string problem = file.commit(); !problem.empty()) {
    result.outcome = DownloadOutcome::WriteFailed;
    result.problem = std::move(problem);
  }
  return result;
}

DownloadResult HttpTransport::download(const std::string& url, AtomicFile& file, std::uint64_t largest) {
  start(0, url, file, largest);
  for (;;) {
    std::vector<FinishedDownload> ended = run();
    if (!ended.empty()) return std::move(ended.front().result);
    if (whileWaiting) whileWaiting();
  }
}

DownloadResult HttpTransport::Handle::resultOf(const Transfer& transfer, CURLcode code) const {
  TransferFacts facts;
  facts.end = EndOf(code);
  Curl()->easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &facts.status);
  Curl()->easy_getinfo(transfer.curl, CURLINFO_REQUEST_SIZE, &facts.requestBytes);
  curl_off_t announced = -1;
  Curl()->easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  facts.announced = announced;
  if (code != CURLE_OK) {
    facts.words = transfer.error[0] != '\0' ? std::string(transfer.error) : std::string(Curl()->easy_strerror(code));
  }
  return transfer.body.result(facts, limits);
}

std::string Describe(const DownloadResult& result) {
  std::string detail = result.problem;
  if (result.refused) detail = TreeWayText(result.refused);
  if (result.announced >= 0) {
    detail = "received " + std::to_string(result.bytes) + " of " + std::to_string(result.announced) + " bytes";
  }
  const auto with = [&](std::string text) { return detail.empty() ? text : text + ": " + detail; };
  switch (result.outcome) {
    case DownloadOutcome::Ok:
      return "fetched";
    case DownloadOutcome::NoInternetAccess:
      return "I can not connect to Internet!";
    case DownloadOutcome::CannotConnect:
      return with("Can't open URL!");
    case DownloadOutcome::NoAnswer:
      return with(result.waitedSeconds > 0
                      ? "the server did not answer in " + std::to_string(result.waitedSeconds) + " s"
                      : std::string("the server did not answer"));
    case DownloadOutcome::HttpStatus:
      return "HTTP status " + std::to_string(result.status);
    case DownloadOutcome::TooSlow:
      return "too slow: less than " + std::to_string(result.slowestBytesPerSecond) + " bytes a second for " +
             std::to_string(result.waitedSeconds) + " s";
    case DownloadOutcome::TooLarge:
      return "larger than " + Size(result.largest);
    case DownloadOutcome::TransferBroken:
      return with("transfer broken");
    case DownloadOutcome::WriteFailed:
      return with("cannot write the file");
    case DownloadOutcome::RefusedScheme:
      return with("only http and https are fetched");
  }
  return {};
}

}  // namespace vostrel
