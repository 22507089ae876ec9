#pragma once
// The About box's texts that follow a rule: the greeting and the version.

#include <cstddef>
#include <string>
#include <string_view>

namespace vostrel {

namespace about_text {
inline constexpr std::string_view kGreeting = "Привет ";
inline constexpr std::string_view kVersionPrefix = "Версия: ";
// The login name is read with room for this many characters; a longer name
// shows its first ones.
inline constexpr std::size_t kLoginNameRoom = 14;
}  // namespace about_text

// "Привет " and the login name (UTF-8), cut after kLoginNameRoom characters.
[[nodiscard]] std::string GreetingText(std::string_view loginName);

// "Версия: " and the program's version.
[[nodiscard]] std::string VersionText();

}  // namespace vostrel
