#include "about/about_text.h"

namespace vostrel {

namespace {

// Bytes 10xxxxxx continue a UTF-8 character; every other byte starts one.
bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

}  // namespace

std::string GreetingText(std::string_view loginName) {
  std::size_t characters = 0;
  std::size_t end = 0;
  for (; end < loginName.size(); ++end) {
    if (StartsCharacter(loginName[end]) && characters++ == about_text::kLoginNameRoom) break;
  }
  std::string text(about_text::kGreeting);
  text += loginName.substr(0, end);
  return text;
}

std::string VersionText() { return std::string(about_text::kVersionPrefix) + VOSTREL_VERSION; }

}  // namespace vostrel
