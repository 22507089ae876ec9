#include "update/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "platform/atomic_file.h"
#include "update/system_proxy.h"

namespace vostrel {

namespace {

bool GlobalInit() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

// What one transfer collects while curl runs it.
struct Transfer {
  CURL* curl = nullptr;
  AtomicFile* file = nullptr;
  long status = 0;
  bool refused = false;  // the status was not 200: the body is not wanted
  std::string problem;   // a write failure
  std::uint64_t bytes = 0;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t total = size * count;
  if (transfer.status == 0) {
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.status);
    if (transfer.status != 200) {
      transfer.refused = true;
      return 0;
    }
  }
  for (std::size_t at = 0; at < total; at += HttpTransport::kPieceSize) {
    const std::size_t piece = std::min(HttpTransport::kPieceSize, total - at);
    if (std::string problem = transfer.file->write(data + at, piece); !problem.empty()) {
      transfer.problem = std::move(problem);
      return 0;
    }
  }
  transfer.bytes += total;
  return total;
}

int WhileWaiting(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& transport = *static_cast<const HttpTransport*>(user);
  if (transport.whileWaiting) transport.whileWaiting();
  return 0;
}

DownloadOutcome OutcomeOf(CURLcode code, const Transfer& transfer) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
      return DownloadOutcome::RefusedScheme;
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return DownloadOutcome::CannotConnect;
    case CURLE_WRITE_ERROR:
      if (transfer.refused) return DownloadOutcome::HttpStatus;
      if (!transfer.problem.empty()) return DownloadOutcome::WriteFailed;
      return DownloadOutcome::TransferBroken;
    default:
      // A timeout before any answer means there was no connection.
      if (code == CURLE_OPERATION_TIMEDOUT && transfer.status == 0 && transfer.bytes == 0) {
        long connected = 0;
        if (curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &connected) == CURLE_OK && connected == 0) {
          return DownloadOutcome::CannotConnect;
        }
      }
      return DownloadOutcome::TransferBroken;
  }
}

}  // namespace

struct HttpTransport::Handle {
  CURL* curl = nullptr;
  curl_slist* headers = nullptr;
  std::string agent;
  ProxySetting httpProxy;
  ProxySetting httpsProxy;
  char error[CURL_ERROR_SIZE] = {};
};

std::string UserAgent() { return std::string("Vostrel/") + VOSTREL_VERSION; }

HttpTransport::HttpTransport(TransportLimits limits) : m_handle(std::make_unique<Handle>()) {
  if (!GlobalInit()) return;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return;
  m_handle->curl = curl;
  m_handle->agent = UserAgent();
  m_handle->headers = curl_slist_append(m_handle->headers, "Cache-Control: no-cache");
  m_handle->headers = curl_slist_append(m_handle->headers, "Pragma: no-cache");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_handle->headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, m_handle->agent.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stalledSeconds);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kPieceSize));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_handle->error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &WhileWaiting);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  m_handle->httpProxy = SystemProxy("http");
  m_handle->httpsProxy = SystemProxy("https");
}

HttpTransport::~HttpTransport() {
  if (m_handle->curl != nullptr) curl_easy_cleanup(m_handle->curl);
  curl_slist_free_all(m_handle->headers);
}

DownloadResult HttpTransport::download(const std::string& url, const std::filesystem::path& target) {
  AtomicFile file;
  if (m_handle->curl != nullptr) {
    if (std::string problem = file.open(target); !problem.empty()) {
      return DownloadResult{DownloadOutcome::WriteFailed, 0, std::move(problem), 0};
    }
  }
  DownloadResult result = download(url, file);
  if (!result.ok()) return result;  // the file's destructor discards what was written
  if (std::string problem = file.commit(); !problem.empty()) {
    result.outcome = DownloadOutcome::WriteFailed;
    result.problem = std::move(problem);
  }
  return result;
}

DownloadResult HttpTransport::download(const std::string& url, AtomicFile& file) {
  DownloadResult result;
  if (m_handle->curl == nullptr) {
    result.outcome = DownloadOutcome::NoInternetAccess;
    return result;
  }
  Transfer transfer;
  transfer.curl = m_handle->curl;
  transfer.file = &file;
  m_handle->error[0] = '\0';
  curl_easy_setopt(m_handle->curl, CURLOPT_URL, url.c_str());
  const ProxySetting& proxy = url.rfind("https:", 0) == 0 ? m_handle->httpsProxy : m_handle->httpProxy;
  // None set: libcurl goes back to the environment's.
  curl_easy_setopt(m_handle->curl, CURLOPT_PROXY, proxy.proxy.empty() ? nullptr : proxy.proxy.c_str());
  curl_easy_setopt(m_handle->curl, CURLOPT_NOPROXY, proxy.noProxy.empty() ? nullptr : proxy.noProxy.c_str());
  curl_easy_setopt(m_handle->curl, CURLOPT_WRITEDATA, &transfer);
  const CURLcode code = curl_easy_perform(m_handle->curl);
  curl_easy_setopt(m_handle->curl, CURLOPT_WRITEDATA, nullptr);

  curl_easy_getinfo(m_handle->curl, CURLINFO_RESPONSE_CODE, &result.status);
  result.bytes = transfer.bytes;
  if (code != CURLE_OK) {
    result.outcome = OutcomeOf(code, transfer);
    result.problem = result.outcome == DownloadOutcome::WriteFailed ? transfer.problem
                     : m_handle->error[0] != '\0'                  ? std::string(m_handle->error)
                                                                   : std::string(curl_easy_strerror(code));
    return result;
  }
  if (result.status != 200) {
    result.outcome = DownloadOutcome::HttpStatus;
    return result;
  }
  curl_off_t announced = -1;
  curl_easy_getinfo(m_handle->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced >= 0 && static_cast<std::uint64_t>(announced) != transfer.bytes) {
    result.outcome = DownloadOutcome::TransferBroken;
    result.problem = "received " + std::to_string(transfer.bytes) + " of " + std::to_string(announced) + " bytes";
  }
  return result;
}

std::string Describe(const DownloadResult& result) {
  const auto with = [&](std::string text) {
    return result.problem.empty() ? text : text + ": " + result.problem;
  };
  switch (result.outcome) {
    case DownloadOutcome::Ok:
      return "fetched";
    case DownloadOutcome::NoInternetAccess:
      return "I can not connect to Internet!";
    case DownloadOutcome::CannotConnect:
      return with("Can't open URL!");
    case DownloadOutcome::HttpStatus:
      return "HTTP status " + std::to_string(result.status);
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
