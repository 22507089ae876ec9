/*
 * Decides whether the program counts as installed, and from that where its Plugins folder lies.
 */
#include "app/plugins_home.h"

#include <system_error>

#include "platform/current_user.h"

namespace vostrel {

std::filesystem::path InstalledMarker() { return VOSTREL_INSTALLED_MARKER; }

bool IsInstalled(const std::filesystem::path& programFolder) {
  std::error_code ignored;
  // Errors from the check are ignored, so a marker that cannot be examined counts as not
  // installed.
  return std::filesystem::is_regular_file(programFolder / InstalledMarker(), ignored);
}

std::filesystem::path PluginsFolder(const std::filesystem::path& programFolder) {
  return (IsInstalled(programFolder) ? UserDataFolder() / "vostrel" : programFolder) / "Plugins";
}

}  // namespace vostrel
