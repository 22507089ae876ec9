#pragma once
// tests/support/http_server.py run as a child process on 127.0.0.1 for the
// life of the object. The test target defines VOSTREL_PYTHON and
// VOSTREL_HTTP_SERVER (vostrel_uses_http_server in tests/CMakeLists.txt).

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vostrel::test {

// How the server answers, and for how long it runs.
struct HttpServerOptions {
  int delayMilliseconds = 0;  // every answer held back this long, as from a server far away
  int lifetimeSeconds = 120;  // then the server ends, whether its test has or not
};

class HttpServer {
 public:
  // Serves the files under `root`; throws when the server does not start.
  // Proxies from the environment are bypassed for it (in this process and
  // the programs it starts).
  explicit HttpServer(const std::filesystem::path& root, HttpServerOptions options = {}) {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // Made before the fork: the child only calls what is safe there.
    const std::string rootText = root.string();
    const std::string lifetime = std::to_string(options.lifetimeSeconds);
    const std::string delay = std::to_string(options.delayMilliseconds);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    m_pid = ::fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(VOSTREL_PYTHON, VOSTREL_PYTHON, VOSTREL_HTTP_SERVER, rootText.c_str(), "--lifetime", lifetime.c_str(),
              "--delay-ms", delay.c_str(), static_cast<char*>(nullptr));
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
  ~HttpServer() { stop(); }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  [[nodiscard]] int port() const noexcept { return m_port; }
  // "http://127.0.0.1:PORT" followed by `path` (which starts with '/').
  [[nodiscard]] std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }

 private:
  void stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
  }

  pid_t m_pid = -1;
  int m_port = 0;
};

}  // namespace vostrel::test
