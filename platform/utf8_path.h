#pragma once
// Paths from and to the program's UTF-8 text. A plain std::string given to
// std::filesystem::path is read in the local code page on Windows, which
// cannot hold every name (a Cyrillic file name on a Western system); through
// char8_t the conversion is UTF-8 <-> UTF-16 there. On POSIX the bytes pass
// unchanged both ways, whatever their encoding.

#include <filesystem>
#include <string>
#include <string_view>

namespace vostrel {

[[nodiscard]] inline std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

[[nodiscard]] inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace vostrel
