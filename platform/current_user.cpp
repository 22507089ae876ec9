// What both systems share of the user's folders; the system calls are in
// platform/posix and platform/windows.
#include "platform/current_user.h"

#include <cstdlib>

namespace vostrel {

std::filesystem::path UserDataFolder() {
  const char* configured = std::getenv("XDG_DATA_HOME");
  if (configured != nullptr && *configured != '\0') {
    const std::filesystem::path folder(configured);
    if (folder.is_absolute()) return folder.lexically_normal();
  }
  return HomeFolder() / ".local" / "share";
}

}  // namespace vostrel
