#include "platform/current_user.h"

#include <iterator>

#include "platform/windows/handle.h"

#include <shlobj.h>

namespace vostrel {

std::string CurrentLoginName() {
  wchar_t name[256 + 1];
  DWORD size = static_cast<DWORD>(std::size(name));
  if (!::GetUserNameW(name, &size) || size <= 1) return {};
  return Utf8FromWide(std::wstring_view(name, size - 1));  // without the terminating zero
}

namespace {

// The environment variable `name`; empty when it is not set.
std::wstring Environment(const wchar_t* name) {
  const DWORD length = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (length <= 1) return {};
  std::wstring value(length, L'\0');
  value.resize(::GetEnvironmentVariableW(name, value.data(), length));
  return value;
}

}  // namespace

// %HOME% where it is set (as under MSYS or Cygwin), else the user's profile.
std::filesystem::path HomeFolder() {
  for (const wchar_t* variable : {L"HOME", L"USERPROFILE"}) {
    std::wstring value = Environment(variable);
    if (!value.empty()) return value;
  }
  return {};
}

// %APPDATA%, so that it can be pointed elsewhere as $XDG_DATA_HOME can, else
// the folder the shell names for it.
std::filesystem::path UserDataFolder() {
  std::wstring configured = Environment(L"APPDATA");
  if (!configured.empty()) return configured;
  wchar_t* folder = nullptr;
  std::filesystem::path found;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder))) found = folder;
  ::CoTaskMemFree(folder);
  return found;
}

}  // namespace vostrel
