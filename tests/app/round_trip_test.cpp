// Properties of whole runs on random cases, with the patch run itself:
// taking plugins off never makes up a byte nor grows the image, and a plugin
// made from two images (ImageDiff) patches ORIGINAL into PATCHED and, taken
// off PATCHED, gives ORIGINAL back byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/patcher.h"
#include "editor/image_diff.h"
#include "engine/plugin_file.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/take_off_property.h"
#include "tests/support/temp_folder.h"
#include "text/hex.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

std::string Held(const FirmwareImage& image) {
  return image.size() == 0 ? std::string() : std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

// A plugin of the changes given as (offset, SearchData, ReplaceData) texts.
std::string Plugin(const std::vector<std::array<std::string, 3>>& changes) {
  std::string text = "[Plugin]\r\n";
  if (changes.size() > 1) text += "Multi=" + std::to_string(changes.size()) + "\r\n";
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const std::string n = i == 0 ? std::string() : std::to_string(i);
    text += "Offset" + n + "=" + changes[i][0] + "\r\nSearchData" + n + "=" + changes[i][1] + "\r\nReplaceData" + n +
            "=" + changes[i][2] + "\r\n";
  }
  return text;
}

struct TakeOffCase {
  std::string image;
  std::vector<std::string> plugins;  // patched in this order first
  std::vector<std::size_t> takenOff;  // then these taken off (indexes into plugins)
};

// Patches the image with the plugins, takes some off, and says what the
// take-off made up, if anything.
std::string RunTakeOff(const TakeOffCase& c, test::TempFolder& folder) {
  test::RecordingBoxes boxes;
  Patcher patcher(boxes);
  if (!patcher.openFirmware(folder.write("image.bin", c.image))) return "not loaded";
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < c.plugins.size(); ++i) {
    paths.push_back(folder.write("p" + std::to_string(i) + ".vrx", c.plugins[i]).string());
  }
  patcher.patch(paths);
  const std::string before = Held(patcher.image);
  std::vector<std::string> off;
  std::vector<test::WrittenBack> written;
  for (const std::size_t i : c.takenOff) {
    off.push_back(paths[i]);
    test::AddWrittenBack(PluginFile::FromText(std::string(c.plugins[i])), written);
  }
  patcher.takeOff(off);
  return test::MadeUpBytes(before, Held(patcher.image), written);
}

TEST(TakeOff, NeverMakesUpAByteNorGrowsTheImage) {
  test::TempFolder folder;
  // A cut by one plugin's take-off, then another's change between the new
  // end and the size at load: outside, whatever its SearchData.
  std::string image;
  for (int i = 0; i < 32; ++i) image += static_cast<char>(i);
  image[16] = '\xAA';
  const std::string grows = Plugin({{"00000010", "AA", std::string(32, 'B')}});
  const std::vector<TakeOffCase> fixed = {
      {image, {grows}, {0, 0}},
      {image, {grows, Plugin({{"00000018", "CC", "DD"}})}, {1, 0}},
      {image, {grows, Plugin({{"00000018", "00", "DD"}})}, {1, 0}},
      {image, {grows, Plugin({{"00000011", "0000", "1111"}})}, {1, 0}},
  };
  for (const TakeOffCase& c : fixed) EXPECT_EQ(RunTakeOff(c, folder), "");

  // Small images with many 00 bytes, and changes about their end: some take
  // what is there, some what another plugin wrote, some grow the image.
  std::mt19937 random(27);
  const auto byte = [&random] { return random() % 3 == 0 ? std::uint8_t{0} : static_cast<std::uint8_t>(random()); };
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    TakeOffCase c;
    const std::size_t size = random() % 40;
    for (std::size_t i = 0; i < size; ++i) c.image += static_cast<char>(byte());
    const int plugins = 1 + static_cast<int>(random() % 3);
    for (int p = 0; p < plugins; ++p) {
      std::vector<std::array<std::string, 3>> changes;
      const int count = 1 + static_cast<int>(random() % 3);
      for (int k = 0; k < count; ++k) {
        // Most offsets close to the end, most SearchData what the image holds
        // (00 past its end), many a ReplaceData longer than it.
        const std::size_t offset =
            random() % 3 == 0 ? random() % (size + 6) : size - std::min<std::size_t>(size, random() % 8) + random() % 3;
        const std::size_t searchBytes = 1 + random() % 6;
        const bool held = random() % 3 != 0;
        std::string search;
        for (std::size_t i = 0; i < searchBytes; ++i) {
          const std::size_t at = offset + i;
          const std::uint8_t value = held ? (at < size ? static_cast<std::uint8_t>(c.image[at]) : std::uint8_t{0})
                                          : byte();
          search += IntToHex(value, 2);
        }
        std::string replace;
        const std::size_t replaceBytes = random() % 2 == 0 ? 1 + random() % 10 : searchBytes;
        for (std::size_t i = 0; i < replaceBytes; ++i) replace += IntToHex(byte(), 2);
        changes.push_back({IntToHex(static_cast<std::uint32_t>(offset), 8), search, replace});
      }
      c.plugins.push_back(Plugin(changes));
    }
    for (int t = 0; t < 1 + static_cast<int>(random() % 4); ++t) c.takenOff.push_back(random() % c.plugins.size());
    EXPECT_EQ(RunTakeOff(c, folder), "") << c.image.size() << " bytes, plugins:\n"
                                           << c.plugins[0] << (c.plugins.size() > 1 ? c.plugins[1] : "");
  }
}

// ORIGINAL to PATCHED with the plugin ImageDiff makes, and back.
std::string RoundTrip(const std::string& original, const std::string& patched, std::uint64_t gap,
                      test::TempFolder& folder) {
  const fs::path a = folder.write("a.bin", original);
  const fs::path b = folder.write("b.bin", patched);
  DiffOptions options;
  options.gap = gap;
  ImageDiff diff(a, b, options);
  std::string plugin;
  for (std::string_view piece = diff.next(); !piece.empty(); piece = diff.next()) plugin += piece;
  if (diff.result().status == DiffStatus::Identical && original == patched) return {};
  if (diff.result().status != DiffStatus::Ok) return "diff refused: " + std::to_string(static_cast<int>(diff.result().status));
  const std::string path = folder.write("p.vrx", plugin).string();

  test::RecordingBoxes boxes;
  Patcher patcher(boxes);
  if (!patcher.openFirmware(a)) return "ORIGINAL not loaded";
  patcher.patch({path});
  if (Held(patcher.image) != patched) return "patching ORIGINAL does not give PATCHED:\n" + plugin;
  if (!patcher.openFirmware(b)) return "PATCHED not loaded";
  patcher.takeOff({path});
  if (Held(patcher.image) != original) {
    return "taking off PATCHED gives " + std::to_string(patcher.image.size()) + " bytes, not ORIGINAL's " +
           std::to_string(original.size()) + ":\n" + plugin;
  }
  return {};
}

TEST(DiffRoundTrip, PatchGivesPatchedAndReverseGivesOriginalBack) {
  test::TempFolder folder;
  std::string ending(30, '\x5C');
  struct Fixed {
    const char* name;
    std::string original, patched;
  };
  const Fixed fixed[] = {
      // A run close before the growth merged with it once, and the cut then
      // took ORIGINAL's last 00 bytes.
      {"growth after 00 bytes", ending + std::string("\xAA\0\0", 3), ending + std::string("\xBB\0\0\xCC", 4)},
      // The images as long, the last byte 00 and changed with a run before it.
      {"last byte 00 changed", ending + std::string("\xAA\0", 2), ending + std::string("\xBB\x01", 2)},
      {"last bytes 00 changed", ending + std::string("\0\0", 2), ending + std::string("\x01\x02", 2)},
      {"one byte 00", std::string(1, '\0'), std::string(1, '\x01')},
      {"one byte 00 grown", std::string(1, '\0'), std::string("\x01\0", 2)},
  };
  for (const Fixed& f : fixed) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(RoundTrip(f.original, f.patched, 8, folder), "");
  }

  std::mt19937 random(2);
  const auto byte = [&random] { return random() % 3 == 0 ? '\0' : static_cast<char>(random()); };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::string original(1 + random() % 60, '\0');
    for (char& c : original) c = byte();
    if (random() % 3 == 0) original.append(1 + random() % 4, '\0');
    std::string patched = original;
    for (int run = 0; run < 1 + static_cast<int>(random() % 5); ++run) {
      const std::size_t at = random() % patched.size();
      for (std::size_t i = at; i < std::min<std::size_t>(patched.size(), at + 1 + random() % 5); ++i) patched[i] = byte();
    }
    if (random() % 2 == 0) {
      const std::size_t grown = 1 + random() % 12;
      for (std::size_t i = 0; i < grown; ++i) patched += random() % 2 == 0 ? '\0' : byte();
    }
    const std::uint64_t gap = random() % 12;
    EXPECT_EQ(RoundTrip(original, patched, gap, folder), "") << "gap " << gap;
  }
}

}  // namespace
}  // namespace vostrel
