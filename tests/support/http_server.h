#pragma once
// tests/support/http_server.py on 127.0.0.1 for the life of the object. On
// Linux it runs as a child process: the test target defines VOSTREL_PYTHON
// and VOSTREL_HTTP_SERVER (vostrel_uses_http_server in
// tests/support/CMakeLists.txt). A Windows test program under Wine cannot
// start a Linux program: it asks tests/support/http_server_starter.py, which
// scripts/test-windows runs, through a connection that lasts as long as the
// server (the starter's port in VOSTREL_TEST_SERVER_STARTER).

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/environment.h"

namespace vostrel::test {

// How the server answers, and for how long it runs.
struct HttpServerOptions {
  int delayMilliseconds = 0;  // every answer held back this long, as from a server far away
  int lifetimeSeconds = 120;  // then the server ends, whether its test has or not
  // HTTP/1.0, each connection closed after its answer (`python3 -m http.server`);
  // otherwise HTTP/1.1 with kept connections.
  bool http10 = false;
};

class HttpServer {
 public:
  // Serves the files under `root`; throws when the server does not start.
  // Proxies from the environment are bypassed for it (in this process and
  // the programs it starts).
  explicit HttpServer(const std::filesystem::path& root, HttpServerOptions options = {}) {
    BypassProxies();
    start(root, options);
  }
  ~HttpServer() { stop(); }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  [[nodiscard]] int port() const noexcept { return m_port; }
  // "http://127.0.0.1:PORT" followed by `path` (which starts with '/').
  [[nodiscard]] std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }

 private:
  static void BypassProxies() {
    SetVariable("no_proxy", "127.0.0.1,localhost");
    SetVariable("NO_PROXY", "127.0.0.1,localhost");
  }

#ifdef _WIN32

  // The Linux path of `path`, from Wine's own mapping of drives to folders.
  static std::string UnixPath(const std::filesystem::path& path) {
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) throw std::runtime_error("the test HTTP server needs Wine (scripts/test-windows)");
    char* name = unixName(std::filesystem::absolute(path).c_str());
    if (name == nullptr) throw std::runtime_error("no Linux path for the served folder");
    std::string result(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
  }

  void start(const std::filesystem::path& root, const HttpServerOptions& options) {
    const char* starter = std::getenv("VOSTREL_TEST_SERVER_STARTER");
    if (starter == nullptr) {
      throw std::runtime_error("no test HTTP server starter: run the Windows tests through scripts/test-windows");
    }
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    m_started = true;
    m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(std::stoi(starter)));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    const DWORD timeout = 30000;  // ms: the port line; a loaded machine can take 10 s to start Python
    ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    const std::string request = UnixPath(root) + "\t--lifetime\t" + std::to_string(options.lifetimeSeconds) +
                                "\t--delay-ms\t" + std::to_string(options.delayMilliseconds) +
                                (options.http10 ? "\t--http10" : "") + "\n";
    std::string line;
    if (m_socket != INVALID_SOCKET &&
        ::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(m_socket, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size())) {
      char piece[32];
      int got = 0;
      while (line.find('\n') == std::string::npos && (got = ::recv(m_socket, piece, sizeof piece, 0)) > 0) {
        line.append(piece, static_cast<std::size_t>(got));
      }
    }
    if (line.empty() || line.find_first_not_of("0123456789\r\n") != std::string::npos) {
      stop();
      throw std::runtime_error("the test HTTP server did not start: " + line);
    }
    m_port = std::stoi(line);
  }

  // Closing the connection stops the server.
  void stop() {
    if (m_socket != INVALID_SOCKET) ::closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    if (m_started) ::WSACleanup();
    m_started = false;
  }

  SOCKET m_socket = INVALID_SOCKET;
  bool m_started = false;
#else
  void start(const std::filesystem::path& root, const HttpServerOptions& options) {
    // Made before the fork: the child only calls what is safe there.
    const std::string rootText = root.string();
    const std::string lifetime = std::to_string(options.lifetimeSeconds);
    const std::string delay = std::to_string(options.delayMilliseconds);
    const char* const http10 = options.http10 ? "--http10" : nullptr;
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    m_pid = ::fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      // The last argument ends the list early when it is not wanted.
      ::execl(VOSTREL_PYTHON, VOSTREL_PYTHON, VOSTREL_HTTP_SERVER, rootText.c_str(), "--lifetime", lifetime.c_str(),
              "--delay-ms", delay.c_str(), http10, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    pollfd wait{out[0], POLLIN, 0};
    // The port line, within 30 s: a loaded machine can take 10 s to start Python.
    while (line.find('\n') == std::string::npos && ::poll(&wait, 1, 30000) > 0) {
      char piece[32];
      const ssize_t got = ::read(out[0], piece, sizeof piece);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      line.append(piece, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    if (line.find('\n') == std::string::npos) {
      stop();
      throw std::runtime_error("the test HTTP server did not start");
    }
    m_port = std::stoi(line);
  }

  void stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
  }

  pid_t m_pid = -1;
#endif
  int m_port = 0;
};

}  // namespace vostrel::test
