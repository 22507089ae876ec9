#include "platform/program.h"

#include "platform/windows/handle.h"  // windows.h, which shellapi.h needs first

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

namespace vostrel {

namespace {

UINT g_consoleCodePage = 0;

void RestoreConsole() { ::SetConsoleOutputCP(g_consoleCodePage); }

}  // namespace

// A file opened here is a new handle that never takes the place of a standard
// handle, and the C runtime keeps the numbers 0 to 2 for its standard streams
// even when the program was started without them; a file grows until the
// disk is full, without a signal.
bool PrepareProcess() { return true; }

std::vector<std::string> CommandLine(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

std::filesystem::path ProgramFolder(const char* argv0) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) break;
    if (length < name.size()) {
      name.resize(length);
      return std::filesystem::path(name).parent_path();
    }
    name.resize(name.size() * 2);  // cut short: a longer path
  }
  std::error_code ec;
  return std::filesystem::absolute(argv0, ec).parent_path();
}

void PrepareStandardOutput() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  // The console's code page outlives the program: the one before comes back.
  const UINT before = ::GetConsoleOutputCP();
  if (before != 0 && before != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    g_consoleCodePage = before;
    std::atexit(RestoreConsole);
  }
}

}  // namespace vostrel
