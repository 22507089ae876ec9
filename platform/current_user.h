#pragma once
// The user running the program, as the system tells it: the login name and
// the folders of the user's own files.

#include <filesystem>
#include <string>

namespace vostrel {

// The login name of the user the program runs as (UTF-8; GetUserName on
// Windows, the user database elsewhere, $USER or $LOGNAME when it has no
// entry); empty when nothing names one.
[[nodiscard]] std::string CurrentLoginName();

// $HOME, else the user database's home folder (on Windows %USERPROFILE%).
[[nodiscard]] std::filesystem::path HomeFolder();

// Where programs keep the user's own data: $XDG_DATA_HOME when it is an
// absolute path, otherwise ~/.local/share; on Windows %APPDATA%. Empty when
// the system names none.
[[nodiscard]] std::filesystem::path UserDataFolder();

}  // namespace vostrel
