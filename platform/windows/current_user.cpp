#include "platform/current_user.h"

#include <iterator>

#include "platform/windows/handle.h"

namespace vostrel {

std::string CurrentLoginName() {
  wchar_t name[256 + 1];
  DWORD size = static_cast<DWORD>(std::size(name));
  if (!::GetUserNameW(name, &size) || size <= 1) return {};
  return Utf8FromWide(std::wstring_view(name, size - 1));  // without the terminating zero
}

// %HOME% where it is set (as under MSYS or Cygwin), else the user's profile.
std::filesystem::path HomeFolder() {
  for (const wchar_t* variable : {L"HOME", L"USERPROFILE"}) {
    const DWORD length = ::GetEnvironmentVariableW(variable, nullptr, 0);
    if (length <= 1) continue;
    std::wstring value(length, L'\0');
    value.resize(::GetEnvironmentVariableW(variable, value.data(), length));
    if (!value.empty()) return value;
  }
  return {};
}

}  // namespace vostrel
