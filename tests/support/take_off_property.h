#pragma once
// What taking plugins off may write: the SearchData of their changes, each at
// its change's offset. So after a take-off every byte of the image is the byte
// that was there before, or a byte of some change's SearchData at that
// change's offset, and the image is no longer than before. Shared by the
// tests and the fuzz targets; header only, as the fuzz targets link no test
// support.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/plugin_file.h"
#include "text/hex.h"

namespace vostrel::test {

// A change's SearchData as the bytes a take-off writes back, from its offset.
struct WrittenBack {
  std::uint64_t offset = 0;
  std::string bytes;
};

// Every change a plugin names (change 0 and each numbered one), whether or
// not a run reaches it: more than a take-off may write, never less.
inline void AddWrittenBack(const PluginFile& plugin, std::vector<WrittenBack>& out) {
  const auto add = [&](std::int32_t index) {
    const PluginFile::ChangeTexts texts = plugin.changeTexts(index);
    WrittenBack change;
    change.offset = HexToInt(texts.offset);
    // A piece is two characters, or one at the end, as the applier reads it.
    for (std::size_t at = 0; at < texts.search.size(); at += 2) {
      change.bytes += static_cast<char>(HexToInt(texts.search.substr(at, 2)) & 0xFF);
    }
    out.push_back(std::move(change));
  };
  add(0);
  for (const std::int32_t index : plugin.numberedChanges()) add(index);
}

// Empty when `after` holds only what a take-off of `changes` may leave on
// `before`; otherwise what is wrong, for the test's message.
inline std::string MadeUpBytes(std::string_view before, std::string_view after,
                               const std::vector<WrittenBack>& changes) {
  if (after.size() > before.size()) {
    return "the image grew from " + std::to_string(before.size()) + " to " + std::to_string(after.size()) + " bytes";
  }
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    bool written = false;
    for (const WrittenBack& change : changes) {
      if (i >= change.offset && i - change.offset < change.bytes.size() && change.bytes[i - change.offset] == after[i]) {
        written = true;
        break;
      }
    }
    if (!written) return "byte " + std::to_string(i) + " is neither the image's nor a SearchData byte written back";
  }
  return {};
}

}  // namespace vostrel::test
