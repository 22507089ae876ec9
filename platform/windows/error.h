#pragma once
// Windows' error codes as the rest of the program knows errors: the POSIX
// condition (std::errc, in the generic category) and the text POSIX gives for
// it, so that a message and a caller's check read the same on both systems.
// Used inside platform/ only.

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/windows/handle.h"

namespace vostrel {

struct WindowsError {
  DWORD code;
  std::errc condition;
  const char* text;
};

inline constexpr WindowsError kWindowsErrors[] = {
    {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_INVALID_DRIVE, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_BAD_NETPATH, std::errc::no_such_file_or_directory, "No such file or directory"},
    {ERROR_ACCESS_DENIED, std::errc::permission_denied, "Permission denied"},
    {ERROR_SHARING_VIOLATION, std::errc::device_or_resource_busy, "it is open in another program"},
    {ERROR_LOCK_VIOLATION, std::errc::device_or_resource_busy, "it is open in another program"},
    {ERROR_USER_MAPPED_FILE, std::errc::device_or_resource_busy, "it is open in another program"},
    {ERROR_DISK_FULL, std::errc::no_space_on_device, "No space left on device"},
    {ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device, "No space left on device"},
    {ERROR_FILE_EXISTS, std::errc::file_exists, "File exists"},
    {ERROR_ALREADY_EXISTS, std::errc::file_exists, "File exists"},
    {ERROR_FILENAME_EXCED_RANGE, std::errc::filename_too_long, "File name too long"},
    {ERROR_INVALID_NAME, std::errc::invalid_argument, "Invalid file name"},
    {ERROR_DIRECTORY, std::errc::invalid_argument, "Invalid file name"},
    {ERROR_WRITE_PROTECT, std::errc::read_only_file_system, "Read-only file system"},
    {ERROR_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory, "Cannot allocate memory"},
    {ERROR_OUTOFMEMORY, std::errc::not_enough_memory, "Cannot allocate memory"},
};

inline const WindowsError* FindWindowsError(DWORD code) {
  for (const WindowsError& known : kWindowsErrors) {
    if (known.code == code) return &known;
  }
  return nullptr;
}

// The POSIX condition of a Windows error; EIO where none fits.
inline std::errc ConditionOf(DWORD code) {
  const WindowsError* known = FindWindowsError(code);
  return known != nullptr ? known->condition : std::errc::io_error;
}

// Where no POSIX condition fits, the system's own message, in the user's language.
inline std::string TextOf(DWORD code) {
  if (const WindowsError* known = FindWindowsError(code)) return known->text;
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 ? Utf8FromWide(std::wstring_view(text, length)) : std::string();
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "Windows error " + std::to_string(code) : message;
}

// True when a part of `path` is longer than any file system of Windows allows
// (255 UTF-16 units): Windows itself may call such a name merely missing.
inline bool HasOverlongName(const std::filesystem::path& path) {
  for (const std::filesystem::path& part : path) {
    if (part.native().size() > 255) return true;
  }
  return false;
}

}  // namespace vostrel
