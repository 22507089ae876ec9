#pragma once
// Runs a real program and collects its exit status and output.

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace vostrel::test {

struct ProcessResult {
  int exitCode = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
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

// Runs argv[0] with the other arguments, stdin from `input` (or NUL when
// empty), and waits for it.
inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& input = {}) {
  TempFolder capture;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto open = [&](const std::filesystem::path& path, bool write) {
    return ::CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherited, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE in = open(input.empty() ? std::filesystem::path(L"NUL") : input, false);
  const HANDLE out = open(capture / "stdout", true);
  const HANDLE err = open(capture / "stderr", true);
  ProcessResult result;
  const HANDLE process = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE
                             ? StartProcess(argv, in, out, err)
                             : nullptr;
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

// Runs argv[0] (searched in PATH when it has no '/') with the other arguments,
// stdin from `input` (or /dev/null when empty), and waits for it.
inline ProcessResult RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& input = {}) {
  TempFolder capture;
  const std::string outPath = (capture / "stdout").string();
  const std::string errPath = (capture / "stderr").string();
  const std::string inPath = input.empty() ? std::string("/dev/null") : input.string();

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
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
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

#endif

}  // namespace vostrel::test
