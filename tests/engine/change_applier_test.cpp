#include "engine/change_applier.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/firmware.h"
#include "tests/support/temp_folder.h"
#include "text/hex.h"

namespace vostrel {
namespace {

// An image of 0x200 bytes with 12 AB at 0x100 and 7E as its last byte, read
// at the change's offset the way the patch run does it.
class ChangeApplierTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string bytes = test::FirmwareBytes(0x200);
    bytes[0x100] = '\x12';
    bytes[0x101] = '\xAB';
    bytes[0x1FF] = '\x7E';
    original = bytes;
    image.doOpen(folder.write("fw.bin", bytes));
    ASSERT_EQ(image.size(), 0x200u);
  }

  // Positions the image at the offset, reads the search text's length there,
  // and applies.
  ChangeResult apply() {
    CurrentChange change;
    change.SD = sd;
    change.RD = rd;
    change.OfDig = of;
    change.Confed1_ = conf;
    change.fault = fault;
    if (of < image.size()) image.doPosition(std::uint64_t{of});
    const auto& found = image.doConvert(static_cast<long long>(HexByteCount(sd.size())));
    return ChangeApplier::doReplace(change, found, image);
  }

  std::string bytesAt(std::size_t offset, std::size_t count) const {
    return test::HexOf(test::ImageBytes(image), offset, count);
  }
  std::string wholeImage() const { return std::string(test::ImageBytes(image)); }

  test::TempFolder folder;
  FirmwareImage image;
  std::string original;
  std::string sd;
  std::string rd;
  std::uint32_t of = 0x100;
  int conf = 0;
  ChangeFault fault = ChangeFault::None;
};

TEST_F(ChangeApplierTest, WritesTheReplaceBytesWhenTheSearchBytesAreThere) {
  struct Case {
    std::string rd;
    std::string written;  // hex of the bytes at 0x100 afterwards
  };
  const Case cases[] = {
      {"9000", "9000"},  {"0aFf", "0AFF"}, {"ABCDEF1", "ABCDEF01"}, {"ABCDE", "ABCD"},
      {"G1", "00"},      {"1G", "01"},
      {"9", ""},  // one character counts no byte
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ReplaceData " + c.rd);
    SetUp();
    sd = "12AB";
    rd = c.rd;
    EXPECT_EQ(apply(), ChangeResult::Applied);
    EXPECT_EQ(bytesAt(0x100, c.written.size() / 2), c.written);
    // Nothing but the written bytes changed.
    std::string expected = original;
    for (std::size_t i = 0; i < c.written.size() / 2; ++i) {
      expected[0x100 + i] = static_cast<char>(HexToInt(c.written.substr(2 * i, 2)));
    }
    EXPECT_EQ(wholeImage(), expected);
    EXPECT_EQ(image.SizeR(), 0x200u);
  }
}

TEST_F(ChangeApplierTest, RefusesWhatDoesNotMatchAndLeavesTheImageAlone) {
  struct Case {
    std::string name;
    std::string sd;
    std::uint32_t of;
    int conf;
    ChangeResult outcome;
    ChangeFault fault = ChangeFault::None;
  };
  const Case cases[] = {
      {"lower-case search text", "12ab", 0x100, 0, ChangeResult::NotFound},
      {"different bytes", "12AC", 0x100, 0, ChangeResult::NotFound},
      {"empty search text", "", 0x100, 0, ChangeResult::NotFound},
      {"odd length", "12A", 0x100, 0, ChangeResult::NotFound},
      {"blank inside", "12 AB", 0x100, 0, ChangeResult::NotFound},
      {"outside, bytes equal", "12AB", 0x100, 1, ChangeResult::NoSuchOffset},
      {"outside, bytes differ", "FFFF", 0x100, 1, ChangeResult::NoSuchOffset},
      {"outside, empty search text", "", 0x100, 1, ChangeResult::NoSuchOffset},
      // Malformed data is refused first, even where the bytes match.
      {"malformed, bytes equal", "12AB", 0x100, 0, ChangeResult::Malformed, ChangeFault::ReplaceOddLength},
      {"malformed and outside", "12AB", 0x100, 1, ChangeResult::Malformed, ChangeFault::OffsetTooLong},
      // Past the image's end (a take-off may have cut it shorter than the
      // size the runner judged by), or with bytes that would end at 4 GiB:
      // outside, whatever the runner said.
      {"past the end", "12AB", 0x2000, 0, ChangeResult::NoSuchOffset},
      {"bytes up to 4 GiB", "", 0xFFFFFFFE, 0, ChangeResult::NoSuchOffset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sd = c.sd;
    rd = "9000";
    of = c.of;
    conf = c.conf;
    fault = c.fault;
    EXPECT_EQ(apply(), c.outcome);
    EXPECT_EQ(wholeImage(), original);
  }
}

TEST_F(ChangeApplierTest, WritingPastTheEndGrowsTheImageByTheOverhang) {
  // The last byte matches; the two bytes past the end compare as 00.
  of = 0x1FF;
  sd = "7E0000";
  rd = "112233";
  EXPECT_EQ(apply(), ChangeResult::Applied);
  ASSERT_EQ(image.size(), 0x202u);
  EXPECT_EQ(bytesAt(0x1FE, 4), bytesAt(0x1FE, 1) + "112233");
  EXPECT_EQ(image.SizeR(), 0x200u);
  EXPECT_EQ(wholeImage().substr(0, 0x1FF), original.substr(0, 0x1FF));
}

// After a change is taken off, what a patch run grew the image by is cut
// (the 00 bytes that end SearchData, when ReplaceData ends the image), and
// SearchData bytes written past the end are not kept.
TEST(SizeBeforeGrowth, CutsWhatAPatchRunGrewTheImageBy) {
  struct Case {
    std::string name;
    std::uint64_t offset;
    std::string search;
    std::uint64_t replaceBytes;
    std::uint64_t sizeBefore;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"grown by two", 0x1FF, "7E0000", 3, 0x202, 0x200},
      {"ReplaceData longer than SearchData", 0x1FF, "7E00", 3, 0x202, 0x200},
      {"the change's first byte stays", 0x1FF, "000000", 3, 0x202, 0x200},
      {"nothing grown, nothing cut", 0x1FE, "7E7F", 2, 0x200, 0x200},
      {"SearchData past the end is not kept", 0x1FE, "7E0000", 1, 0x200, 0x200},
      {"ReplaceData ends before the image does", 0x100, "7E0000", 3, 0x200, 0x200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SizeBeforeGrowth(c.offset, c.search, c.replaceBytes, c.sizeBefore), c.size);
  }
}

}  // namespace
}  // namespace vostrel
