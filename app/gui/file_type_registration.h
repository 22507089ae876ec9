#pragma once
// Registers plugin files (*.vrx) as documents of this program, at every
// start of a program that is not installed (an installed one has them from
// its package). Windows: the four values under HKEY_CLASSES_ROOT (the current
// user's classes where that is refused). Linux: a shared-mime-info package
// (the one the package installs, resources/plugin-file-type.xml) and a
// .desktop entry under the user's data folder (platform/current_user.h). Every
// failure is silent.

#include <QString>

namespace vostrel::gui {

inline constexpr const char* kProgramId = "VostrelID032";
inline constexpr const char* kPluginExtension = "vrx";
inline constexpr const char* kFileTypeDescription = "Плагин Vostrel`a";
inline constexpr const char* kPluginMimeType = "application/x-vostrelid032";

void RegisterFileType(const QString& programPath);

// The files written on Linux, relative to the user's data folder.
[[nodiscard]] QString MimePackagePath();
[[nodiscard]] QString DesktopEntryPath();
[[nodiscard]] QByteArray MimePackageText();
[[nodiscard]] QByteArray DesktopEntryText(const QString& programPath);

}  // namespace vostrel::gui
