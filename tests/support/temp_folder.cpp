/*
 * Builds the bytes of the files tests use, writes and reads them, and makes the temporary folders
 * they live in. WriteFile, ReadFile and the byte builders are free functions. TempFolder makes a
 * fresh folder under the system's temporary folder when it is built. When it is destroyed, it
 * gives the owner back access to everything inside and removes the whole tree, swallowing errors.
 */
#include "tests/support/temp_folder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

namespace vostrel::test {

std::filesystem::path WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after close, so a flush that fails at close also counts; the throw becomes the test's
  // failure.
  if (!out.good()) throw std::runtime_error("could not write " + path.string());
  return path;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields no characters, so the result is empty rather than an
  // error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string JoinLines(std::initializer_list<std::string_view> lines, std::string_view lineEnd) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    // The last line gets lineEnd too: {"a","b"} with "\r\n" gives "a\r\nb\r\n", and an empty list
    // gives empty text.
    text += lineEnd;
  }
  return text;
}

std::string CrLfLines(std::initializer_list<std::string_view> lines) { return JoinLines(lines, "\r\n"); }

std::string Utf16LeFile(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    // Low byte first: u'A' (0x0041) becomes 41 00.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  // Only the low eight bits are kept, so 0x1FF and -1 both give 0xFF.
  for (int v : values) bytes += static_cast<char>(static_cast<std::uint8_t>(v));
  return bytes;
}

TempFolder::TempFolder() {
  // As mkdtemp makes it (which Windows lacks): a new name, for the owner alone.
  static std::mt19937_64 names{std::random_device{}()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // Shifting off 16 of the 64 bits leaves 48, exactly the 12 hex digits the format pads to.
    std::snprintf(name, sizeof name, "vostrel-test-%012llx", static_cast<unsigned long long>(names() >> 16));
    std::error_code ec;
    // create_directory returns false when the name is already taken, so a clash just draws a new
    // name.
    if (!std::filesystem::create_directory(base / name, ec)) continue;
    m_path = base / name;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
    return;
  }
  throw std::runtime_error("could not make a folder in " + base.string());
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Folders a test made unreadable must become removable again.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // An error here ends the loop; remove_all then takes what it can, and nothing is thrown from
    // the destructor.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path TempFolder::makeFolder(const Relative& relative) const {
  // Creates every missing folder on the way; one that already exists is left as it is.
  std::filesystem::create_directories(m_path / relative.path);
  return m_path / relative.path;
}

}  // namespace vostrel::test
