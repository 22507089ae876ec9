#include "engine/plugin_runner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "text/hex.h"

namespace vostrel {
namespace {

class PluginRunnerTest : public testing::Test {
 protected:
  void SetUp() override {
    runner.FileName = [this] { return imageSize; };
    runner.Pos = [this](std::uint32_t offset) {
      events.push_back("Pos " + std::to_string(offset) + " (Of " + runner.Of().value_or("nothing") + ")");
    };
    runner.onMulti = [this](std::int32_t index) {
      events.push_back("onMulti " + std::to_string(index) + ": Of " + runner.Of().value_or("nothing") + ", SD " +
                       runner.SD() + ", RD " + runner.RD() + ", OfDig " +
                       std::to_string(runner.OfDig().value_or(12345)) + ", Confed1_ " +
                       std::to_string(runner.Confed1_()));
      runner.doPl();  // the patch run calls it again inside; it must do nothing
    };
    runner.onSkipped = [this](std::int64_t count) { events.push_back("onSkipped " + std::to_string(count)); };
  }

  std::filesystem::path plugin(std::initializer_list<std::string_view> lines) {
    return folder.write("plugin.vrx", test::CrLfLines(lines));
  }

  std::string current() const {
    return "Of " + runner.Of().value_or("nothing") + ", SD " + runner.SD() + ", RD " + runner.RD() + ", OfDig " +
           std::to_string(runner.OfDig().value_or(12345)) + ", Confed1_ " + std::to_string(runner.Confed1_());
  }

  test::TempFolder folder;
  PluginRunner runner;
  std::optional<std::uint32_t> imageSize = 0x100;
  std::vector<std::string> events;
};

TEST_F(PluginRunnerTest, RaisesPosBeforeEachChangeAndOnMultiInIndexOrder) {
  const auto path = plugin({"[Plugin]", "Multi=3", "Offset=00000010", "SearchData=AA", "ReplaceData=BB",
                            "Offset1=00000020", "SearchData1=CC", "ReplaceData1=DD", "Offset2=00000030",
                            "SearchData2=EE", "ReplaceData2=FF", "Offset3=00000040", "SearchData3=11"});
  runner.StorePlNm(path);
  EXPECT_EQ(events, (std::vector<std::string>{"Pos 16 (Of nothing)"}));
  EXPECT_EQ(current(), "Of 00000010, SD AA, RD BB, OfDig 16, Confed1_ 0");
  EXPECT_EQ(runner.path(), path);

  events.clear();
  runner.doPl();
  EXPECT_EQ(events, (std::vector<std::string>{
                        "Pos 32 (Of 00000010)",
                        "onMulti 1: Of 00000020, SD CC, RD DD, OfDig 32, Confed1_ 0",
                        "Pos 48 (Of 00000020)",
                        "onMulti 2: Of 00000030, SD EE, RD FF, OfDig 48, Confed1_ 0",
                    }));

  events.clear();
  runner.doPl();
  EXPECT_TRUE(events.empty());
  // The last change stays readable after the plugin ends.
  EXPECT_EQ(current(), "Of 00000030, SD EE, RD FF, OfDig 48, Confed1_ 0");
}

TEST_F(PluginRunnerTest, AChangeOutsideTheImageRaisesNoPos) {
  runner.StorePlNm(plugin({"[Plugin]", "Multi=3", "Offset=10", "Offset1=00000200", "Offset2=30"}));
  runner.doPl();
  EXPECT_EQ(events, (std::vector<std::string>{
                        "Pos 16 (Of nothing)",
                        "onMulti 1: Of 00000200, SD , RD , OfDig 512, Confed1_ 1",
                        "Pos 48 (Of 00000200)",
                        "onMulti 2: Of 30, SD , RD , OfDig 48, Confed1_ 0",
                    }));
}

TEST_F(PluginRunnerTest, TheRangeCheckComparesWithTheRecordedSize) {
  struct Case {
    std::string offset;
    std::optional<std::uint32_t> size;
    int confed;
  };
  const Case cases[] = {
      {"000000FF", 0x100, 0},  {"00000100", 0x100, 1},   {"FFFFFFFF", 0x100, 1},
      {"80000000", 0x100, 1},  {"00000000", 0x100, 0},   {"00000000", 0, 1},
      {"00000000", std::nullopt, 1},                     {"FFFFFFFE", 0xFFFFFFFF, 0},
      {"FFFFFFFF", 0xFFFFFFFF, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("offset " + c.offset + ", size " + (c.size ? std::to_string(*c.size) : "nothing"));
    imageSize = c.size;
    events.clear();
    runner.StorePlNm(plugin({"[Plugin]", "Offset=" + c.offset}));
    EXPECT_EQ(runner.Confed1_(), c.confed);
    EXPECT_EQ(events.size(), c.confed == 0 ? 1u : 0u);
  }
}

TEST_F(PluginRunnerTest, OfKeepsTheTextAndOfDigItsLeadingHexDigits) {
  struct Case {
    std::string offset;
    std::uint32_t ofDig;
  };
  const Case cases[] = {{"1a", 0x1A}, {"1A zz", 0x1A}, {"0x1A", 0}, {"", 0}, {"123456789", 0x23456789}};
  imageSize = 0xFFFFFFFF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    runner.StorePlNm(plugin({"[Plugin]", "Offset=" + c.offset}));
    EXPECT_EQ(runner.Of(), std::optional<std::string>(c.offset));
    EXPECT_EQ(runner.OfDig(), std::optional<std::uint32_t>(c.ofDig));
  }
}

TEST_F(PluginRunnerTest, MultiOfOneOrLessGivesOnlyChangeZero) {
  for (std::string_view multi : {"Multi=1", "Multi=0", "Multi=-4", "Multi=abc", ""}) {
    SCOPED_TRACE(multi);
    runner.StorePlNm(plugin({"[Plugin]", multi, "Offset=10", "Offset1=20", "Offset2=30"}));
    events.clear();
    runner.doPl();
    EXPECT_TRUE(events.empty());
  }
}

TEST_F(PluginRunnerTest, AMissingPluginIsOneEmptyChangeAtOffsetZero) {
  runner.StorePlNm(folder / "missing.vrx");
  EXPECT_EQ(events, (std::vector<std::string>{"Pos 0 (Of nothing)"}));
  EXPECT_EQ(current(), "Of , SD , RD , OfDig 0, Confed1_ 0");
  runner.doPl();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(PluginRunnerTest, StorePlNmForgetsThePreviousPlugin) {
  runner.StorePlNm(plugin({"[Plugin]", "Multi=3", "Offset=10", "SearchData=AA", "Offset1=20", "Offset2=30"}));
  // Started again before its numbered changes ran: the new plugin decides.
  runner.StorePlNm(folder.write("two.vrx", test::CrLfLines({"[Plugin]", "Offset=40"})));
  EXPECT_EQ(current(), "Of 40, SD , RD , OfDig 64, Confed1_ 0");
  events.clear();
  runner.doPl();
  EXPECT_TRUE(events.empty());
}

// The plugin file is read once per plugin run: what StorePlNm read is what
// doPl hands on, even when the file changes on disk in between.
TEST_F(PluginRunnerTest, ThePluginFileIsReadOncePerRun) {
  const auto path = plugin({"[Plugin]", "Multi=2", "Offset=10", "SearchData=AA", "Offset1=20", "SearchData1=BB"});
  runner.StorePlNm(path);
  test::WriteFile(path, test::CrLfLines({"[Plugin]", "Multi=5", "Offset=11", "SearchData=CC", "Offset1=21",
                                         "SearchData1=DD", "Offset2=31"}));
  events.clear();
  runner.doPl();
  EXPECT_EQ(events, (std::vector<std::string>{"Pos 32 (Of 10)", "onMulti 1: Of 20, SD BB, RD , OfDig 32, Confed1_ 0"}));

  // The next run reads the file as it is now.
  events.clear();
  runner.StorePlNm(path);
  EXPECT_EQ(current(), "Of 11, SD CC, RD , OfDig 17, Confed1_ 0");
  runner.doPl();
  EXPECT_EQ(events.size(), 1u + 2u * 4u);
}

TEST_F(PluginRunnerTest, MultiTwoWithoutNumberedKeysStillRunsASecondEmptyChange) {
  runner.StorePlNm(plugin({"[Plugin]", "Multi=2", "Offset=10", "SearchData=AA"}));
  events.clear();
  runner.doPl();
  EXPECT_EQ(events, (std::vector<std::string>{"Pos 0 (Of 10)", "onMulti 1: Of , SD , RD , OfDig 0, Confed1_ 0"}));
}

// Changes past the last numbered key all read alike; a huge Multi runs a
// thousand of them and reports the rest as skipped instead of looping for ever.
TEST_F(PluginRunnerTest, AHugeMultiRunsAThousandAlikeChangesAndSkipsTheRest) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::int32_t lastOnMulti;
    std::optional<std::int64_t> skipped;
  };
  const Case cases[] = {
      {"largest Multi, no numbered keys", {"Multi=2147483647"}, 1000, 2147483647LL - 1 - 1000},
      {"numbered keys up to 5", {"Multi=2000", "Offset5=10"}, 1005, 2000 - 1 - 1005},
      {"exactly a thousand alike changes", {"Multi=1001"}, 1000, std::nullopt},
      {"one more", {"Multi=1002"}, 1000, 1},
      {"numbered keys past Multi", {"Multi=3", "Offset5000=10"}, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "[Plugin]\r\nOffset=10\r\n";
    for (const std::string& line : c.lines) text += line + "\r\n";
    runner.StorePlNm(folder.write("huge.vrx", text));
    std::int32_t count = 0;
    std::int32_t last = 0;
    std::optional<std::int64_t> skipped;
    runner.onMulti = [&](std::int32_t index) {
      ++count;
      EXPECT_EQ(index, last + 1);
      last = index;
    };
    runner.onSkipped = [&](std::int64_t n) {
      EXPECT_FALSE(skipped.has_value()) << "onSkipped comes once";
      skipped = n;
    };
    runner.doPl();
    EXPECT_EQ(count, c.lastOnMulti);
    EXPECT_EQ(last, c.lastOnMulti);
    EXPECT_EQ(skipped, c.skipped);
  }
}

// Changes in the gaps between numbered keys read alike too: a far numbered key
// must not let a huge Multi run every empty change before it.
TEST_F(PluginRunnerTest, GapsBetweenNumberedKeysShareOneThousandAlikeChanges) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::int64_t changesRun;
    std::vector<std::int32_t> keyedRun;  // numbered changes with keys, all run
    std::vector<std::int64_t> skipped;
  };
  const Case cases[] = {
      {"one far key", {"Multi=2147483647", "Offset2147483646=10"}, 1001, {2147483646}, {2147483645LL - 1000}},
      {"small gaps run whole", {"Multi=10", "Offset3=10", "SearchData7=AA"}, 9, {3, 7}, {}},
      {"budget shared by the gaps, tail apart",
       {"Multi=5000", "Offset1500=1", "Offset3000=1"}, 2002, {1500, 3000}, {499, 1499, 999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "[Plugin]\r\nOffset=10\r\n";
    for (const std::string& line : c.lines) text += line + "\r\n";
    runner.StorePlNm(folder.write("gaps.vrx", text));
    std::int64_t count = 0;
    std::int32_t previous = 0;
    std::vector<std::int32_t> keyedRun;
    std::vector<std::int64_t> skipped;
    runner.onMulti = [&](std::int32_t index) {
      ++count;
      EXPECT_GT(index, previous);
      previous = index;
      if (!runner.Of().value_or("").empty() || !runner.SD().empty()) keyedRun.push_back(index);
    };
    runner.onSkipped = [&](std::int64_t n) { skipped.push_back(n); };
    runner.doPl();
    EXPECT_EQ(count, c.changesRun);
    EXPECT_EQ(keyedRun, c.keyedRun);
    EXPECT_EQ(skipped, c.skipped);
  }
}

// Taken off, a plugin's changes come the other way round, change 0 last,
// with the same changes run and skipped as in a patch run.
TEST_F(PluginRunnerTest, TakingOffWalksTheSameChangesBackwards) {
  const std::vector<std::string> cases[] = {
      {"Multi=3", "Offset1=20", "Offset2=30"},
      {"Multi=10", "Offset3=10", "SearchData7=AA"},
      {"Multi=5000", "Offset1500=1", "Offset3000=1"},
      {"Multi=2147483647"},
      {},
  };
  for (const auto& lines : cases) {
    SCOPED_TRACE(testing::PrintToString(lines));
    std::string text = "[Plugin]\r\nOffset=10\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    const auto path = folder.write("walk.vrx", text);
    std::vector<std::string> steps;
    runner.Pos = nullptr;
    runner.onMulti = [&](std::int32_t index) {
      steps.push_back(std::to_string(index));
      runner.doPl();
    };
    runner.onSkipped = [&](std::int64_t count) { steps.push_back("skipped " + std::to_string(count)); };

    runner.StorePlNm(path, PluginFile(path));
    steps.push_back("0");
    runner.doPl();
    const std::vector<std::string> forward = steps;
    steps.clear();
    runner.StorePlNm(path, PluginFile(path), Direction::TakeOff);
    runner.doPl();
    runner.doPl();  // once only
    EXPECT_EQ(steps, std::vector<std::string>(forward.rbegin(), forward.rend()));
  }
}

// Taken off, a change checks what a patch run leaves (ReplaceData in upper
// case, then the rest of a longer SearchData) and writes SearchData back. A
// change a patch run could never apply (CanEverMatch) never matches this way
// either, and counts its SearchData's bytes as a patch run does.
TEST_F(PluginRunnerTest, TakingOffSwapsWhatIsCheckedAndWritten) {
  struct Case {
    std::string search, replace;
    std::string checked, written;
  };
  const Case cases[] = {
      {"AABB", "ccdd", "CCDD", "AABB"},
      {"AABBCC", "DD", "DDBBCC", "AABBCC"},
      {"AA", "BBCC", "BBCC", "AA"},
      {"aabb", "CCDD", "aabb", "aabb"},
      {"", "CCDD", "", ""},
      {"gg", "CCDDEE", "gg", "gg"},
      {"GG", "CCDDEE", "GG", "GG"},
      {"A-", "CCDDEE", "A-", "A-"},
      {"AAB", "CCDDEE", "AAB", "AAB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search + " -> " + c.replace);
    const auto path = plugin({"[Plugin]", "Offset=10", "SearchData=" + c.search, "ReplaceData=" + c.replace});
    runner.StorePlNm(path, PluginFile(path), Direction::TakeOff);
    std::vector<std::string> seen;
    runner.onMulti = [&](std::int32_t) { seen = {runner.SD(), runner.RD()}; };
    runner.doPl();
    EXPECT_EQ(seen, (std::vector<std::string>{c.checked, c.written}));
  }
}

// The look-ahead hint names the offset of the change kLookAhead steps later,
// before each numbered change, and changes nothing the run sees.
TEST_F(PluginRunnerTest, UpcomingNamesTheOffsetOfAChangeAhead) {
  constexpr std::int32_t kMulti = 20;
  static_assert(PluginRunner::kLookAhead < kMulti);
  std::string text = "[Plugin]\r\nMulti=" + std::to_string(kMulti) + "\r\nOffset=10\r\n";
  for (std::int32_t i = 1; i < kMulti; ++i) {
    if (i != 12) text += "Offset" + std::to_string(i) + "=" + std::to_string(100 + i) + "\r\n";
  }
  const auto path = folder.write("ahead.vrx", text);
  imageSize = 0x1000;  // every change inside: each raises Pos and onMulti
  runner.StorePlNm(path);
  runner.doPl();
  const std::vector<std::string> without = events;

  std::vector<std::string> hints;
  runner.Upcoming = [&](std::uint32_t offset) {
    hints.push_back(std::to_string(events.size()) + ": " + std::to_string(offset));
  };
  events.clear();
  runner.StorePlNm(path);
  runner.doPl();
  EXPECT_EQ(events, without);

  // Change i runs with two events (Pos, onMulti) after the first Pos of change 0.
  std::vector<std::string> expected;
  for (std::int32_t i = 1; i + PluginRunner::kLookAhead < kMulti; ++i) {
    const std::int32_t ahead = i + PluginRunner::kLookAhead;
    const std::uint32_t offset = ahead == 12 ? 0 : HexToInt(std::to_string(100 + ahead));
    expected.push_back(std::to_string(1 + 2 * (i - 1)) + ": " + std::to_string(offset));
  }
  EXPECT_EQ(hints, expected);
}

}  // namespace
}  // namespace vostrel
