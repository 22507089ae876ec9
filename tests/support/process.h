#pragma once
// Runs a real program and collects its exit status and output.

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include "tests/support/child.h"
#endif
#include "tests/support/temp_folder.h"

namespace vostrel::test {

struct ProcessResult {
  int exitCode = -1;  // the exit status, or -1 when the program did not exit normally
  int signal = 0;     // POSIX: the signal that ended the program; 0 when it exited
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
#ifndef _WIN32
  // Runs in the child just before exec, its standard files set: to close one,
  // set a limit, or restrict what the system lets the program do.
  std::function<void()> beforeExec;
#endif
};

#ifdef _WIN32

// UTF-8 text as UTF-16.
inline std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// One argument as the C runtime's parser reads it back: quoted when it holds a
// blank or a quote, backslashes doubled only where a quote follows them.
inline std::wstring QuotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// A program started with `argv` (UTF-8; argv[0] without a folder is looked up
// beside the test program first, then in PATH); its standard handles are the
// ones given, which it inherits.
inline HANDLE StartProcess(const std::vector<std::string>& argv, HANDLE in, HANDLE out, HANDLE err) {
  std::wstring commandLine;
  for (const std::string& arg : argv) {
    if (!commandLine.empty()) commandLine.push_back(L' ');
    commandLine += QuotedArgument(Wide(arg));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    return nullptr;
  }
  ::CloseHandle(process.hThread);
  return process.hProcess;
}

// Runs argv[0] with the other arguments and waits for it. Its stdout is
// captured: the other ways and running as another user are POSIX's.
inline ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  ProcessResult result;
  if (options.out != StdoutTo::Capture || options.asOrdinaryUser) {
    ADD_FAILURE() << "RunProcess on Windows captures stdout as the user running the tests";
    return result;
  }
  const std::filesystem::path& input = options.input;
  TempFolder capture;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto open = [&](const std::filesystem::path& path, bool write) {
    return ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherited, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE in = open(input.empty() ? std::filesystem::path(L"NUL") : input, false);
  const HANDLE out = open(capture / "stdout", true);
  const HANDLE err = open(capture / "stderr", true);
  HANDLE process = nullptr;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    // Wine on a busy machine now and then fails to start a process at all;
    // a second try tells that apart from a program that cannot start.
    for (int attempt = 0; attempt < 3 && process == nullptr; ++attempt) {
      if (attempt > 0) ::Sleep(200);
      process = StartProcess(argv, in, out, err);
    }
  }
  for (const HANDLE handle : {in, out, err}) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  if (process == nullptr) {
    ADD_FAILURE() << "could not start " << argv.front();
    return result;
  }
  DWORD status = 0;
  ::WaitForSingleObject(process, INFINITE);
  if (::GetExitCodeProcess(process, &status)) result.exitCode = static_cast<int>(status);
  ::CloseHandle(process);
  result.out = ReadFile(capture / "stdout");
  result.err = ReadFile(capture / "stderr");
  return result;
}

#else

// A program started by StartProcess and not yet waited for.
struct StartedProcess {
  pid_t pid = -1;                       // -1 when it could not be started
  std::unique_ptr<TempFolder> capture;  // where its stdout and stderr go
};

// Starts argv[0] (searched in PATH when it has no '/') with the other
// arguments. It starts with SIGPIPE at its default, whatever the test process
// does with it.
inline StartedProcess StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  StartedProcess started;
  started.capture = std::make_unique<TempFolder>();
  const std::string outPath = (*started.capture / "stdout").string();
  const std::string errPath = (*started.capture / "stderr").string();
  const std::string inPath = options.input.empty() ? std::string("/dev/null") : options.input.string();

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return started;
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
    if (options.beforeExec) options.beforeExec();
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  started.pid = child;
  return started;
}

// Waits for a started program to end.
inline ProcessResult WaitForProcess(const StartedProcess& started) {
  ProcessResult result;
  if (started.pid < 0) return result;
  int status = 0;
  while (::waitpid(started.pid, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid failed";
      return result;
    }
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.out = ReadFile(*started.capture / "stdout");
  result.err = ReadFile(*started.capture / "stderr");
  return result;
}

// Runs argv[0] with the other arguments, as StartProcess does, and waits for it.
inline ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  return WaitForProcess(StartProcess(argv, options));
}

#endif

inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& input = {}) {
  ProcessOptions options;
  options.input = input;
  return RunProcess(argv, options);
}

}  // namespace vostrel::test
