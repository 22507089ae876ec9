#include "editor/image_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "engine/plugin_file.h"
#include "tests/support/firmware.h"
#include "tests/support/temp_folder.h"
#include "text/hex.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

struct Change {
  std::uint32_t offset;
  std::string search;
  std::string replace;
  bool operator==(const Change&) const = default;
};

void PrintTo(const Change& change, std::ostream* os) {
  *os << IntToHex(change.offset, 8) << " " << change.search << " -> " << change.replace;
}

// The changes of a plugin as the reader reads them.
std::vector<Change> ChangesOf(const std::string& pluginBytes) {
  const PluginFile plugin = PluginFile::FromText(pluginBytes);
  std::vector<Change> changes;
  const std::int32_t count = std::max(plugin.Multi(), 1);
  for (std::int32_t i = 0; i < count; ++i) {
    const PluginFile::ChangeTexts texts = plugin.changeTexts(i);
    changes.push_back({HexToInt(texts.offset), std::string(texts.search), std::string(texts.replace)});
  }
  return changes;
}

// Runs the diff through next() and returns what it handed out.
std::string Streamed(const fs::path& original, const fs::path& patched, const DiffOptions& options,
                     DiffResult* result = nullptr) {
  ImageDiff diff(original, patched, options);
  std::string bytes;
  for (std::string_view piece = diff.next(); !piece.empty(); piece = diff.next()) bytes += piece;
  if (result) *result = diff.result();
  return bytes;
}

// `bytes` with `value` written at `offset` (the image grows to reach it).
std::string With(std::string bytes, std::size_t offset, std::string_view value) {
  if (bytes.size() < offset + value.size()) bytes.resize(offset + value.size(), '\0');
  bytes.replace(offset, value.size(), value);
  return bytes;
}

std::string BytesOfHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(HexToInt(hex.substr(i, 2)));
  return bytes;
}

std::string Flipped(const std::string& bytes, std::size_t offset, std::size_t count) {
  std::string changed = bytes;
  for (std::size_t i = offset; i < offset + count; ++i) changed[i] = static_cast<char>(~changed[i]);
  return changed;
}

class ImageDiffTest : public testing::Test {
 protected:
  // The changes written for the pair; fails the test unless the plugin came.
  std::vector<Change> Diff(const std::string& original, const std::string& patched, std::uint64_t gap = 8) {
    const fs::path a = folder.write("a.bin", original);
    const fs::path b = folder.write("b.bin", patched);
    DiffOptions options;
    options.gap = gap;
    DiffResult result;
    const std::string plugin = Streamed(a, b, options, &result);
    EXPECT_EQ(result.status, DiffStatus::Ok);
    EXPECT_EQ(result.pluginBytes, plugin.size());
    const std::vector<Change> changes = ChangesOf(plugin);
    EXPECT_EQ(result.changes, changes.size());
    return changes;
  }

  std::string Hex(const std::string& bytes, std::size_t offset, std::size_t count) const {
    return test::HexOf(bytes, offset, count);
  }

  test::TempFolder folder;
  const std::string image = test::FirmwareBytes(0x100);
};

TEST_F(ImageDiffTest, EachRunOfDifferingBytesIsAChangeAndCloseRunsMerge) {
  struct Case {
    const char* name;
    std::string patched;
    std::uint64_t gap;
    std::vector<Change> changes;
  };
  const std::string& o = image;
  const std::string twoRuns7 = Flipped(Flipped(o, 0x40, 2), 0x49, 1);  // 7 equal bytes between
  const std::string twoRuns8 = Flipped(Flipped(o, 0x40, 2), 0x4A, 1);  // 8 equal bytes between
  const Case cases[] = {
      {"one byte", Flipped(o, 0x80, 1), 8, {{0x80, Hex(o, 0x80, 1), Hex(Flipped(o, 0x80, 1), 0x80, 1)}}},
      {"first and last byte", Flipped(Flipped(o, 0, 1), 0xFF, 1), 8,
       {{0, Hex(o, 0, 1), Hex(Flipped(o, 0, 1), 0, 1)}, {0xFF, Hex(o, 0xFF, 1), Hex(Flipped(o, 0xFF, 1), 0xFF, 1)}}},
      {"7 equal bytes between: one change", twoRuns7, 8, {{0x40, Hex(o, 0x40, 10), Hex(twoRuns7, 0x40, 10)}}},
      {"8 equal bytes between: two changes", twoRuns8, 8,
       {{0x40, Hex(o, 0x40, 2), Hex(twoRuns8, 0x40, 2)}, {0x4A, Hex(o, 0x4A, 1), Hex(twoRuns8, 0x4A, 1)}}},
      {"gap 0 merges nothing", Flipped(Flipped(o, 0x40, 2), 0x43, 1), 0,
       {{0x40, Hex(o, 0x40, 2), Hex(Flipped(o, 0x40, 2), 0x40, 2)},
        {0x43, Hex(o, 0x43, 1), Hex(Flipped(o, 0x43, 1), 0x43, 1)}}},
      {"gap 1 merges nothing either", Flipped(Flipped(o, 0x40, 2), 0x43, 1), 1,
       {{0x40, Hex(o, 0x40, 2), Hex(Flipped(o, 0x40, 2), 0x40, 2)},
        {0x43, Hex(o, 0x43, 1), Hex(Flipped(o, 0x43, 1), 0x43, 1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Diff(o, c.patched, c.gap), c.changes);
  }
}

// A change holds 1023 bytes at most; a longer run, or runs merged past that,
// make the next change start where the last one stopped.
TEST_F(ImageDiffTest, AChangeHoldsAtMost1023Bytes) {
  const std::string original = test::FirmwareBytes(0x2000);
  const std::string patched = Flipped(original, 0x100, 2500);
  EXPECT_EQ(Diff(original, patched), (std::vector<Change>{
                                         {0x100, Hex(original, 0x100, 1023), Hex(patched, 0x100, 1023)},
                                         {0x4FF, Hex(original, 0x4FF, 1023), Hex(patched, 0x4FF, 1023)},
                                         {0x8FE, Hex(original, 0x8FE, 454), Hex(patched, 0x8FE, 454)},
                                     }));
  // Runs 5 bytes apart, the second past the first's 1023 bytes: not merged.
  const std::string apart = Flipped(Flipped(original, 0x100, 1020), 0x100 + 1025, 4);
  EXPECT_EQ(Diff(original, apart), (std::vector<Change>{
                                       {0x100, Hex(original, 0x100, 1020), Hex(apart, 0x100, 1020)},
                                       {0x501, Hex(original, 0x501, 4), Hex(apart, 0x501, 4)},
                                   }));
}

// Bytes past ORIGINAL's end read as 00, and only a change that starts inside
// the image grows it: the last change starts at ORIGINAL's last byte and
// reaches PATCHED's end. It takes in no run before it, however close: taken
// off, it cuts the image after its first byte at the earliest, which is then
// where ORIGINAL ended.
TEST_F(ImageDiffTest, GrowthIsOneChangeFromInsideTheImage) {
  const std::string& o = image;  // 0x100 bytes
  const std::string grown = o + "\xAA\xBB";
  const std::string zeros = o + std::string(3, '\0');
  const std::string close = With(Flipped(o, 0xFA, 1), 0x100, "\xCC");   // a run 5 bytes before the end
  const std::string far = With(Flipped(o, 0x10, 1), 0x100, "\xCC");     // a run far before it
  const std::string longest = o + std::string(1022, '\x5A');
  struct Case {
    const char* name;
    std::string patched;
    std::vector<Change> changes;
  };
  const Case cases[] = {
      {"two bytes", grown, {{0xFF, Hex(o, 0xFF, 1) + "0000", Hex(grown, 0xFF, 3)}}},
      {"zeros appended", zeros, {{0xFF, Hex(o, 0xFF, 1) + "000000", Hex(zeros, 0xFF, 4)}}},
      {"a close run stays apart", close,
       {{0xFA, Hex(o, 0xFA, 1), Hex(close, 0xFA, 1)}, {0xFF, Hex(o, 0xFF, 1) + "00", Hex(close, 0xFF, 2)}}},
      {"a far run stays apart", far,
       {{0x10, Hex(o, 0x10, 1), Hex(far, 0x10, 1)}, {0xFF, Hex(o, 0xFF, 1) + "00", Hex(far, 0xFF, 2)}}},
      {"1022 bytes longer", longest,
       {{0xFF, Hex(o, 0xFF, 1) + std::string(2 * 1022, '0'), Hex(longest, 0xFF, 1023)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Diff(o, c.patched), c.changes);
  }
  // A run close before the end whose merge would pass 1023 bytes stays apart.
  const std::string crowded = With(Flipped(o, 0xF0, 5), 0x100, std::string(1020, '\x77'));
  EXPECT_EQ(Diff(o, crowded), (std::vector<Change>{
                                  {0xF0, Hex(o, 0xF0, 5), Hex(crowded, 0xF0, 5)},
                                  {0xFF, Hex(o, 0xFF, 1) + std::string(2 * 1020, '0'), Hex(crowded, 0xFF, 1021)},
                              }));
}

// The images are read in blocks: changes that cross from one into the next,
// equal bytes of a merged change included, come out whole. The patch
// model here applies the plugin in memory; what the patch run makes of it is
// the CLI tests' part.
TEST_F(ImageDiffTest, RandomPairsOverManyBlocksGiveChangesThatMakeThePatchedImage) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const std::size_t size = (std::size_t{1} << 20) + random() % 4096;
    std::string original = test::FirmwareBytes(size);
    std::string patched = original;
    const int runs = 200 + static_cast<int>(random() % 400);
    for (int run = 0; run < runs; ++run) {
      const std::size_t length = 1 + random() % (run % 50 == 0 ? 3000 : 20);
      const std::size_t at = random() % (size - length);
      for (std::size_t i = at; i < at + length; ++i) patched[i] = static_cast<char>(random());
    }
    // Runs 4 equal bytes apart around 256 KiB (a block's end), and at both ends.
    for (const std::size_t at : {std::size_t{0}, (std::size_t{256} << 10) - 2, (std::size_t{256} << 10) + 3}) {
      patched[at] = static_cast<char>(~patched[at]);
    }
    if (round % 2 == 0) patched += std::string(1 + random() % 1022, '\x3C');
    patched[patched.size() - 1] = static_cast<char>(~original[size - 1]);
    const std::uint64_t gap = round % 3 == 0 ? 0 : 5 + random() % 20;

    const std::vector<Change> changes = Diff(original, patched, gap);
    std::string made = original;
    std::uint64_t previousEnd = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const Change& change = changes[i];
      const std::size_t bytes = change.search.size() / 2;
      ASSERT_EQ(change.replace.size(), change.search.size());
      ASSERT_TRUE(bytes >= 1 && bytes <= 1023) << bytes;
      ASSERT_LT(change.offset, original.size());
      ASSERT_TRUE(i == 0 || change.offset >= previousEnd);
      // What a patch run compares: the image's bytes, 00 past its end.
      std::string found = change.offset + bytes <= made.size()
                              ? Hex(made, change.offset, bytes)
                              : Hex(made, change.offset, made.size() - change.offset) +
                                    std::string(2 * (change.offset + bytes - made.size()), '0');
      ASSERT_EQ(found, change.search) << i;
      const std::string replacement = BytesOfHex(change.replace);
      if (made.size() < change.offset + bytes) made.resize(change.offset + bytes, '\0');
      made.replace(change.offset, bytes, replacement);
      // Each change starts and ends with a differing byte, but for the one that grows the image.
      if (change.offset + bytes <= original.size()) {
        EXPECT_NE(change.search.substr(0, 2), change.replace.substr(0, 2)) << i;
        EXPECT_NE(change.search.substr(change.search.size() - 2), change.replace.substr(change.search.size() - 2))
            << i;
      }
      // Merged whenever gap allows and the merge would fit, but for a last
      // byte 00 changed in images as long: that one stays alone.
      const bool lastAlone = patched.size() == original.size() && change.offset == original.size() - 1 &&
                             original.back() == '\0';
      if (i > 0 && change.offset + bytes <= original.size() && !lastAlone) {
        const std::uint64_t between = change.offset - previousEnd;
        const std::uint64_t merged = change.offset + bytes - changes[i - 1].offset;
        EXPECT_TRUE(between >= std::max<std::uint64_t>(gap, 1) || merged > 1023) << i;
      }
      previousEnd = change.offset + bytes;
    }
    EXPECT_TRUE(made == patched);
  }
}

TEST_F(ImageDiffTest, WritesTheEditorsFileWithMultiLast) {
  const fs::path a = folder.write("a.bin", image);
  const fs::path b = folder.write("b.bin", Flipped(Flipped(image, 0x20, 2), 0x40, 1));
  DiffOptions options;
  options.author = "Иван";
  options.description = "Громче \u2603";
  const std::string expected =
      "[Plugin]\r\nAuthor=\xC8\xE2\xE0\xED\r\nPorted=\r\ninfo=\xC3\xF0\xEE\xEC\xF7\xE5 ?\r\nDescription=\r\n"
      "phone=\r\nrevision=\r\nOffset=00000020\r\nSearchData=" +
      Hex(image, 0x20, 2) + "\r\nReplaceData=" + Hex(Flipped(image, 0x20, 2), 0x20, 2) +
      "\r\nOffset1=00000040\r\nSearchData1=" + Hex(image, 0x40, 1) +
      "\r\nReplaceData1=" + Hex(Flipped(image, 0x40, 1), 0x40, 1) + "\r\nMulti=2\r\n";
  EXPECT_EQ(Streamed(a, b, options), expected);

  // The same bytes through the safe save; one change has no Multi.
  const fs::path target = folder / "p.vrx";
  const DiffResult written = WriteDiffPlugin(a, b, options, target);
  EXPECT_EQ(written.status, DiffStatus::Ok);
  EXPECT_EQ(written.changes, 2u);
  EXPECT_EQ(test::ReadFile(target), expected);
  const fs::path one = folder.write("one.bin", Flipped(image, 0x20, 2));
  EXPECT_EQ(Streamed(a, one, {}).find("Multi"), std::string::npos);
}

// Nothing is written, and a file already at the target stays as it was,
// whatever stops the plugin.
TEST_F(ImageDiffTest, RefusalsWriteNothing) {
  const fs::path a = folder.write("in/a.bin", image);
  const fs::path same = folder.write("in/same.bin", image);
  const fs::path shorter = folder.write("in/shorter.bin", image.substr(0, 0xFF));
  const fs::path empty = folder.write("in/empty.bin", "");
  const fs::path tinyGrown = folder.write("in/tiny2.bin", image.substr(0, 20));
  const fs::path tooLong = folder.write("in/long.bin", image + std::string(1023, '\x11'));
  const fs::path many = folder.write("in/many.bin", Flipped(image, 0, 0x100));
  const fs::path changed = folder.write("in/changed.bin", Flipped(image, 0x30, 1));
  DiffOptions twoLines;
  twoLines.author = "one\ntwo";
  DiffOptions smallLimit;
  smallLimit.largestPlugin = 200;
  struct Case {
    const char* name;
    fs::path original, patched;
    DiffOptions options;
    DiffStatus status;
    DiffFile file;
  };
  const Case cases[] = {
      {"identical", a, same, {}, DiffStatus::Identical, DiffFile::Original},
      {"shorter", a, shorter, {}, DiffStatus::Shorter, DiffFile::Patched},
      {"ORIGINAL empty", empty, tinyGrown, {}, DiffStatus::Empty, DiffFile::Original},
      {"1023 bytes longer", a, tooLong, {}, DiffStatus::GrowsTooFar, DiffFile::Patched},
      {"no ORIGINAL", folder / "in/none.bin", a, {}, DiffStatus::CannotOpen, DiffFile::Original},
      {"PATCHED a folder", a, folder / "in", {}, DiffStatus::CannotOpen, DiffFile::Patched},
      {"a line break in the author", a, changed, twoLines, DiffStatus::NotOneLine, DiffFile::Original},
      {"larger than the plugin limit", a, many, smallLimit, DiffStatus::PluginTooLarge, DiffFile::Patched},
  };
  const fs::path target = folder.write("out/p.vrx", "old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DiffResult result = WriteDiffPlugin(c.original, c.patched, c.options, target);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.file, c.file);
    EXPECT_EQ(test::ReadFile(target), "old");
    EXPECT_EQ(test::Entries(folder / "out"), std::set<std::string>{"p.vrx"});
    if (c.status != DiffStatus::PluginTooLarge) {
      EXPECT_EQ(Streamed(c.original, c.patched, c.options), "");
    }
  }
  EXPECT_EQ(WriteDiffPlugin(a, shorter, {}, target).patchedSize, 0xFFu);
  const DiffResult missing = WriteDiffPlugin(folder / "in/none.bin", a, {}, target);
  EXPECT_EQ(missing.read, ReadStatus::NotFound);

  // An image that changes after it was opened: the plugin made of it is not saved.
  {
    const fs::path moving = folder.write("in/moving.bin", Flipped(image, 0x30, 1));
    ImageDiff diff(a, moving, {});
    test::WriteFile(moving, Flipped(image, 0x31, 1));
    fs::last_write_time(moving, fs::last_write_time(moving) + std::chrono::hours(1));
    while (!diff.next().empty()) {
    }
    EXPECT_EQ(diff.result().status, DiffStatus::Changed);
    EXPECT_EQ(diff.result().file, DiffFile::Patched);
  }

  // A target that cannot be written is refused before the images are read.
  const DiffResult toFolder = WriteDiffPlugin(a, changed, {}, folder / "out");
  EXPECT_EQ(toFolder.status, DiffStatus::NotSaved);
  EXPECT_NE(toFolder.saveProblem, "");
  EXPECT_EQ(toFolder.changes, 0u);
}

}  // namespace
}  // namespace vostrel
