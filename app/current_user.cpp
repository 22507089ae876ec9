/*
 * Finds the login name, the home folder and the user data folder. On Windows it uses the system
 * API; elsewhere it reads the user database, with environment variables filling gaps.
 * UserDataFolder builds on HomeFolder.
 */
#include "app/current_user.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

#include <iterator>
#else
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>
#endif

namespace vostrel {

namespace {

#ifndef _WIN32
// Calls `use` with the user database's entry for the user the process runs
// as; returns what it returns, or `none` without an entry.
template <class T, class Use>
T WithOwnEntry(Use use, T none) {
  // sysconf returns -1 when it has no suggestion, so 1024 is used instead.
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the entry did not fit, so the buffer doubles and the lookup is tried again.
  while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  return found != nullptr ? use(*found) : none;
}
#endif

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::string CurrentLoginName() {
#ifdef _WIN32
  wchar_t name[256 + 1];
  DWORD size = static_cast<DWORD>(std::size(name));
  // On success size counts the terminating zero, so a size of 1 or less means an empty name.
  if (!GetUserNameW(name, &size) || size <= 1) return {};
  const int length = static_cast<int>(size) - 1;  // without the terminating zero
  // The first call only measures the UTF-8 length; the second writes into a string of exactly that
  // size.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name, length, text.data(), bytes, nullptr, nullptr);
  return text;
#else
  std::string name = WithOwnEntry(
      [](const passwd& entry) { return std::string(entry.pw_name != nullptr ? entry.pw_name : ""); }, std::string());
  if (!name.empty()) return name;
  for (const char* variable : {"USER", "LOGNAME"}) {
    if (const char* value = Variable(variable)) return value;
  }
  return {};
#endif
}

std::filesystem::path HomeFolder() {
  // HOME comes first on every platform, so a set HOME overrides USERPROFILE on Windows.
  if (const char* home = Variable("HOME")) return home;
#ifdef _WIN32
  if (const char* profile = Variable("USERPROFILE")) return profile;
  return {};
#else
  return WithOwnEntry(
      [](const passwd& entry) { return std::filesystem::path(entry.pw_dir != nullptr ? entry.pw_dir : "/"); },
      std::filesystem::path("/"));
#endif
}

std::filesystem::path UserDataFolder() {
  if (const char* configured = Variable("XDG_DATA_HOME")) {
    const std::filesystem::path folder(configured);
    // A relative XDG_DATA_HOME is ignored and the home-based default is used.
    if (folder.is_absolute()) return folder.lexically_normal();
  }
  return HomeFolder() / ".local" / "share";
}

}  // namespace vostrel
