#pragma once
// Where the program keeps its Plugins folder. As built, and wherever its
// folder is copied to, Plugins lies beside the program file. Installed, the
// program's folder is shared and read-only, so Plugins (and every download
// into it) lies in the user's data folder instead: $XDG_DATA_HOME/vostrel,
// by default ~/.local/share/vostrel. The program counts as installed when
// its desktop entry lies where the installation puts it, relative to the
// program's folder (../share/applications/ for a program in bin/).

#include <filesystem>

namespace vostrel {

// The desktop entry's place relative to the program's folder once installed.
[[nodiscard]] std::filesystem::path InstalledMarker();

[[nodiscard]] bool IsInstalled(const std::filesystem::path& programFolder);

// The Plugins folder itself: in `programFolder`, or in the user's data
// folder's "vostrel" once installed.
[[nodiscard]] std::filesystem::path PluginsFolder(const std::filesystem::path& programFolder);

}  // namespace vostrel
