/*
 * Tells who the process runs as and where that user's files live, from the user database entry for
 * the effective user id and from the environment. The login name prefers the database, then USER,
 * then LOGNAME. The home folder prefers HOME, then the database, then "/". The data folder is an
 * absolute XDG_DATA_HOME, else the home folder's .local/share.
 */
#include "platform/current_user.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace vostrel {

namespace {

// Calls `use` with the user database's entry for the user the process runs
// as; returns what it returns, or `none` without an entry.
template <class T, class Use>
T WithOwnEntry(Use use, T none) {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no suggestion, and the buffer then starts at 1024 bytes.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  // ERANGE means the buffer was too small, so it doubles (1024, 2048, 4096…) until the entry fits;
  // any other error, or no entry, leaves found null.
  while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  return found != nullptr ? use(*found) : none;
}

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::string CurrentLoginName() {
  std::string name = WithOwnEntry(
      [](const passwd& entry) { return std::string(entry.pw_name != nullptr ? entry.pw_name : ""); }, std::string());
  if (!name.empty()) return name;
  for (const char* variable : {"USER", "LOGNAME"}) {
    if (const char* value = Variable(variable)) return value;
  }
  return {};
}

std::filesystem::path HomeFolder() {
  if (const char* home = Variable("HOME")) return home;
  return WithOwnEntry(
      [](const passwd& entry) { return std::filesystem::path(entry.pw_dir != nullptr ? entry.pw_dir : "/"); },
      std::filesystem::path("/"));
}

std::filesystem::path UserDataFolder() {
  const char* configured = std::getenv("XDG_DATA_HOME");
  if (configured != nullptr && *configured != '\0') {
    const std::filesystem::path folder(configured);
    // A relative or empty XDG_DATA_HOME is ignored.
    if (folder.is_absolute()) return folder.lexically_normal();
  }
  return HomeFolder() / ".local" / "share";
}

}  // namespace vostrel
