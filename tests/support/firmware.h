#pragma once
// Firmware images for tests: a known byte pattern, and the hex text of bytes
// as the plugin files and the log write it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/firmware_image.h"

namespace vostrel::test {

inline constexpr std::uint8_t kCid49 = 0x31;

// The pattern byte at an offset: a repeating pattern that never holds long
// runs of one value.
[[nodiscard]] std::uint8_t FirmwareByte(std::size_t offset);
// A firmware-like image of `size` bytes: the pattern, with `cid` at offset 16.
[[nodiscard]] std::string FirmwareBytes(std::size_t size, std::uint8_t cid = kCid49);
// The hex text of the pattern bytes at [offset, offset + count).
[[nodiscard]] std::string FirmwareHex(std::size_t offset, std::size_t count);

// The hex text (two upper-case digits a byte) of bytes[offset, offset + count).
[[nodiscard]] std::string HexOf(std::string_view bytes, std::size_t offset, std::size_t count);
// The bytes an image holds now.
[[nodiscard]] std::string_view ImageBytes(const FirmwareImage& image);

}  // namespace vostrel::test
