#pragma once
// Runs a real program and collects its exit status and output.

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/temp_folder.h"

namespace vostrel::test {

struct ProcessResult {
  int exitCode = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Where the program's standard output goes.
enum class StdoutTo {
  Capture,     // into ProcessResult::out
  DevFull,     // /dev/full: every write fails with ENOSPC
  ClosedPipe,  // a pipe whose reader is gone: every write fails with EPIPE (or SIGPIPE)
};

struct ProcessOptions {
  std::filesystem::path input;  // stdin; /dev/null when empty
  StdoutTo out = StdoutTo::Capture;
  // Run as an ordinary user: when the tests run as root, the program runs as
  // the user nobody (which must be able to reach the files it is given).
  bool asOrdinaryUser = false;
};

// Runs argv[0] (searched in PATH when it has no '/') with the other arguments
// and waits for it. It starts with SIGPIPE at its default, whatever the test
// process does with it.
inline ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  TempFolder capture;
  const std::string outPath = (capture / "stdout").string();
  const std::string errPath = (capture / "stderr").string();
  const std::string inPath = options.input.empty() ? std::string("/dev/null") : options.input.string();

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  ProcessResult result;
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return result;
  }
  if (child == 0) {
    const int in = ::open(inPath.c_str(), O_RDONLY);
    int out = -1;
    switch (options.out) {
      case StdoutTo::Capture:
        out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        break;
      case StdoutTo::DevFull:
        out = ::open("/dev/full", O_WRONLY);
        break;
      case StdoutTo::ClosedPipe: {
        int ends[2];
        if (::pipe(ends) == 0) {
          ::close(ends[0]);
          out = ends[1];
        }
        break;
      }
    }
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::signal(SIGPIPE, SIG_DFL);
    if (options.asOrdinaryUser && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(126);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid failed";
      return result;
    }
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& input = {}) {
  ProcessOptions options;
  options.input = input;
  return RunProcess(argv, options);
}

}  // namespace vostrel::test
