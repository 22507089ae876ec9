/*
 * Builds the firmware test pattern and the hex text of bytes. Each pattern byte depends on its
 * offset alone, so FirmwareHex rebuilds any piece without making the whole image. HexOf checks the
 * range before handing the bytes to AppendHex.
 */
#include "tests/support/firmware.h"

#include <stdexcept>

#include "text/hex.h"

namespace vostrel::test {

// The offset / 251 term shifts the sequence once every 251 bytes: offset 1 gives 7, and offset 251
// gives (1757 + 1) & 0xFF = 222.
std::uint8_t FirmwareByte(std::size_t offset) { return static_cast<std::uint8_t>((offset * 7 + offset / 251) & 0xFF); }

std::string FirmwareBytes(std::size_t size, std::uint8_t cid) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(FirmwareByte(i));
  if (size > 16) bytes[16] = static_cast<char>(cid);
  return bytes;
}

std::string FirmwareHex(std::size_t offset, std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(FirmwareByte(offset + i));
  return HexOf(bytes, 0, count);
}

std::string HexOf(std::string_view bytes, std::size_t offset, std::size_t count) {
  // Checked without adding offset and count, so a huge count cannot wrap around and pass.
  if (offset > bytes.size() || count > bytes.size() - offset) throw std::out_of_range("bytes beyond the end");
  std::string hex;
  AppendHex(hex, reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset, count);
  return hex;
}

std::string_view ImageBytes(const FirmwareImage& image) {
  return {reinterpret_cast<const char*>(image.data()), image.size()};
}

}  // namespace vostrel::test
