#pragma once
// Test helpers: a temporary folder removed at the end of the test, and the
// files tests write into it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vostrel::test {

// Writes bytes to path, creating the folders on the way.
inline std::filesystem::path WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  EXPECT_TRUE(out.good()) << "could not write " << path;
  return path;
}

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines joined with CR LF after every line, the way the program writes text files.
inline std::string CrLfLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Bytes from a list of values, e.g. Bytes({0x12, 0xAB}).
inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(static_cast<std::uint8_t>(v));
  return bytes;
}

// A firmware-like image of `size` bytes: a repeating pattern that never holds
// long runs of one value, with `cid` at offset 16.
inline std::string FirmwareBytes(std::size_t size, std::uint8_t cid = 0x31) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  if (size > 16) bytes[16] = static_cast<char>(cid);
  return bytes;
}

// The names in a folder, hidden ones included; empty when it cannot be listed.
inline std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vostrel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
    m_path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // Folders a test made unreadable must become removable again.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
    }
    std::filesystem::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }
  [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return m_path / relative;
  }
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const {
    return WriteFile(m_path / relative, bytes);
  }
  std::filesystem::path makeFolder(const std::filesystem::path& relative) const {
    std::filesystem::create_directories(m_path / relative);
    return m_path / relative;
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace vostrel::test
