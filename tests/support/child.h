#pragma once
// Runs a piece of a test in a forked child process: to see how the process
// ends (a signal, a limit), or to run it as an ordinary user.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace vostrel::test {

inline constexpr uid_t kNobody = 65534;

struct ChildOutcome {
  std::string text;  // what the piece returned (empty when the child died first)
  int status = -1;   // as waitpid gives it
  [[nodiscard]] bool exited() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
  [[nodiscard]] int signal() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

// Runs `run` in a child; the child passes the text back through a pipe and
// leaves with _exit, so the parent's files and test state stay the parent's.
inline ChildOutcome InChild(const std::function<std::string()>& run) {
  ChildOutcome outcome;
  int pipe[2];
  if (::pipe(pipe) != 0) return outcome;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe[0]);
    ::close(pipe[1]);
    return outcome;
  }
  if (child == 0) {
    ::close(pipe[0]);
    const std::string text = run();
    const bool written = ::write(pipe[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 3);
  }
  ::close(pipe[1]);
  char piece[256];
  for (;;) {
    const ssize_t got = ::read(pipe[0], piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    outcome.text.append(piece, static_cast<std::size_t>(got));
  }
  ::close(pipe[0]);
  while (::waitpid(child, &outcome.status, 0) < 0 && errno == EINTR) {
  }
  return outcome;
}

// Runs `run` as an ordinary user and returns its text. Root may read and write
// any file, so when the tests run as root it runs in a child that becomes the
// user nobody; otherwise it simply runs.
inline std::string AsOrdinaryUser(const std::function<std::string()>& run) {
  if (::geteuid() != 0) return run();
  const ChildOutcome outcome = InChild([&run] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      return std::string("<could not become nobody>");
    }
    return run();
  });
  if (!outcome.exited()) return "<the child as nobody failed, status " + std::to_string(outcome.status) + ">";
  return outcome.text;
}

}  // namespace vostrel::test
