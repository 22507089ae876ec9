#pragma once
// Registers plugin files (*.vrx) as documents of this program, at every
// start. Windows: the four values under HKEY_CLASSES_ROOT (the current
// user's classes where that is refused). Linux: a shared-mime-info package
// and a .desktop entry under $XDG_DATA_HOME (default ~/.local/share). Every
// failure is silent.

#include <QString>

namespace vostrel::gui {

inline constexpr const char* kProgramId = "VostrelID032";
inline constexpr const char* kPluginExtension = "vrx";
inline constexpr const char* kFileTypeDescription = "Плагин Vostrel`a";
inline constexpr const char* kPluginMimeType = "application/x-vostrelid032";

void RegisterFileType(const QString& programPath);

// The folder of the user's data files: $XDG_DATA_HOME when it is an absolute
// path, otherwise ~/.local/share.
[[nodiscard]] QString UserDataFolder();

// The files written on Linux, relative to UserDataFolder().
[[nodiscard]] QString MimePackagePath();
[[nodiscard]] QString DesktopEntryPath();
[[nodiscard]] QByteArray MimePackageText();
[[nodiscard]] QByteArray DesktopEntryText(const QString& programPath);

}  // namespace vostrel::gui
