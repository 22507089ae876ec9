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

// An image of 0x200 bytes with 12 AB at 0x100 and 7E as its last byte; the
// applier wired to plain values, and the image read at the offset the way the
// patch run does it.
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
    image.End = [this] { return static_cast<long long>(HexByteCount(sd.size())); };

    applier.Str = [this]() -> const std::optional<std::string>& { return image.HexFromFile(); };
    applier.SD = [this]() -> const std::string& { return sd; };
    applier.RD = [this]() -> const std::string& { return rd; };
    applier.Of = [this] { return of; };
    applier.Stream = [this]() -> FirmwareImage& { return image; };
    applier.Conf_ = [this] { return conf; };
    applier.Fault = [this] { return fault; };
    applier.Pos = [this](std::uint64_t position) {
      events.push_back("Pos " + IntToHex(static_cast<std::uint32_t>(position), 0));
      image.doPosition(position);
    };
    const auto outcome = [this](std::string name) {
      return [this, name](const ChangeTag& tag) {
        events.push_back(name + " " +
                         (std::holds_alternative<std::string>(tag) ? std::get<std::string>(tag)
                                                                    : std::to_string(std::get<std::int64_t>(tag))));
      };
    };
    applier.onReplace = outcome("onReplace");
    applier.onEvent4 = outcome("onEvent4");
    applier.SizeError = outcome("SizeError");
    applier.onMalformed = [this](const ChangeTag& tag, ChangeFault why) {
      events.push_back("onMalformed " + std::string(FaultWords(why)) + " " +
                       std::to_string(std::get<std::int64_t>(tag)));
    };
  }

  // Positions the image at the offset, reads the search text's length there,
  // and applies.
  void apply(const ChangeTag& tag = ChangeTag{std::string("plugin.vrx")}) {
    if (of < image.size()) image.doPosition(std::uint64_t{of});
    image.doConvert();
    applier.doReplace(tag);
  }

  std::string bytesAt(std::size_t offset, std::size_t count) const {
    return test::HexOf(test::ImageBytes(image), offset, count);
  }
  std::string wholeImage() const { return std::string(test::ImageBytes(image)); }

  test::TempFolder folder;
  FirmwareImage image;
  ChangeApplier applier;
  std::string original;
  std::string sd;
  std::string rd;
  std::uint32_t of = 0x100;
  int conf = 0;
  ChangeFault fault = ChangeFault::None;
  std::vector<std::string> events;
};

TEST_F(ChangeApplierTest, WritesTheReplaceBytesWhenTheSearchBytesAreThere) {
  struct Case {
    std::string rd;
    std::vector<std::string> events;
    std::string written;  // hex of the bytes at 0x100 afterwards
  };
  const Case cases[] = {
      {"9000", {"Pos 100", "Pos 101", "onReplace plugin.vrx"}, "9000"},
      {"0aFf", {"Pos 100", "Pos 101", "onReplace plugin.vrx"}, "0AFF"},
      {"ABCDEF1", {"Pos 100", "Pos 101", "Pos 102", "Pos 103", "onReplace plugin.vrx"}, "ABCDEF01"},
      {"ABCDE", {"Pos 100", "Pos 101", "onReplace plugin.vrx"}, "ABCD"},
      {"G1", {"Pos 100", "onReplace plugin.vrx"}, "00"},
      {"1G", {"Pos 100", "onReplace plugin.vrx"}, "01"},
      {"9", {"onReplace plugin.vrx"}, ""},  // one character counts no byte
      {"", {"onReplace plugin.vrx"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ReplaceData " + c.rd);
    SetUp();
    events.clear();
    sd = "12AB";
    rd = c.rd;
    apply();
    EXPECT_EQ(events, c.events);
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
    std::string outcome;
    ChangeFault fault = ChangeFault::None;
  };
  const Case cases[] = {
      {"lower-case search text", "12ab", 0x100, 0, "onEvent4"},
      {"different bytes", "12AC", 0x100, 0, "onEvent4"},
      {"empty search text", "", 0x100, 0, "onEvent4"},
      {"odd length", "12A", 0x100, 0, "onEvent4"},
      {"blank inside", "12 AB", 0x100, 0, "onEvent4"},
      {"outside, bytes equal", "12AB", 0x100, 1, "SizeError"},
      {"outside, bytes differ", "FFFF", 0x100, 1, "SizeError"},
      {"outside, empty search text", "", 0x100, 1, "SizeError"},
      // Malformed data is refused first, even where the bytes match.
      {"malformed, bytes equal", "12AB", 0x100, 0, "onMalformed ReplaceData odd length", ChangeFault::ReplaceOddLength},
      {"malformed and outside", "12AB", 0x100, 1, "onMalformed Offset over 8 digits", ChangeFault::OffsetTooLong},
      // The two bytes written would end at 4 GiB: outside, whatever the runner said.
      {"bytes up to 4 GiB", "", 0xFFFFFFFE, 0, "SizeError"},
      {"bytes up to 4 GiB - 1", "", 0xFFFFFFFD, 0, "onEvent4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    sd = c.sd;
    rd = "9000";
    of = c.of;
    conf = c.conf;
    fault = c.fault;
    apply(ChangeTag{std::int64_t{7}});
    EXPECT_EQ(events, std::vector<std::string>{c.outcome + " 7"});
    EXPECT_EQ(wholeImage(), original);
  }
}

TEST_F(ChangeApplierTest, WritingPastTheEndGrowsTheImageByTheOverhang) {
  // The last byte matches; the two bytes past the end compare as 00.
  of = 0x1FF;
  sd = "7E0000";
  rd = "112233";
  apply(ChangeTag{std::int64_t{1001}});
  EXPECT_EQ(events, (std::vector<std::string>{"Pos 1FF", "Pos 200", "Pos 201", "onReplace 1001"}));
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
