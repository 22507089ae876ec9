#include "engine/plugin_runner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "text/hex.h"

namespace vostrel {
namespace {

using Step = PluginRunner::Step;

class PluginRunnerTest : public testing::Test {
 protected:
  std::filesystem::path plugin(std::initializer_list<std::string_view> lines) {
    return folder.write("plugin.vrx", test::CrLfLines(lines));
  }

  void start(const std::filesystem::path& path, Direction direction = Direction::Apply) {
    runner.StorePlNm(path, PluginFile(path), direction, imageSize);
  }

  static std::string describe(const CurrentChange& change) {
    return std::to_string(change.index) + ": Of " + std::string(change.Of) + ", SD " + std::string(change.SD) +
           ", RD " + std::string(change.RD) + ", OfDig " + std::to_string(change.OfDig) + ", Confed1_ " +
           std::to_string(change.Confed1_);
  }

  // Every step of the walk until the plugin is done: "skipped N" for a run of
  // alike changes passed over, the change made current otherwise.
  template <typename Describe>
  std::vector<std::string> walk(Describe&& describeChange) {
    std::vector<std::string> steps;
    for (Step step = runner.doPl(); step.kind != Step::Kind::Done; step = runner.doPl()) {
      if (step.kind == Step::Kind::Skipped) {
        EXPECT_GT(step.skipped, 0);
        steps.push_back("skipped " + std::to_string(step.skipped));
      } else {
        steps.push_back(describeChange(runner.current()));
      }
    }
    return steps;
  }
  std::vector<std::string> walk() { return walk(describe); }
  std::vector<std::string> indices() {
    return walk([](const CurrentChange& change) { return std::to_string(change.index); });
  }

  test::TempFolder folder;
  PluginRunner runner;
  std::uint32_t imageSize = 0x100;
};

TEST_F(PluginRunnerTest, MakesEachChangeCurrentInIndexOrderUpToMulti) {
  const auto path = plugin({"[Plugin]", "Multi=3", "Offset=00000010", "SearchData=AA", "ReplaceData=BB",
                            "Offset1=00000020", "SearchData1=CC", "ReplaceData1=DD", "Offset2=00000030",
                            "SearchData2=EE", "ReplaceData2=FF", "Offset3=00000040", "SearchData3=11"});
  start(path);
  EXPECT_EQ(runner.path(), path);
  EXPECT_EQ(walk(), (std::vector<std::string>{
                        "0: Of 00000010, SD AA, RD BB, OfDig 16, Confed1_ 0",
                        "1: Of 00000020, SD CC, RD DD, OfDig 32, Confed1_ 0",
                        "2: Of 00000030, SD EE, RD FF, OfDig 48, Confed1_ 0",
                    }));
  // Done stays done, and the last change stays readable.
  EXPECT_EQ(runner.doPl().kind, Step::Kind::Done);
  EXPECT_EQ(describe(runner.current()), "2: Of 00000030, SD EE, RD FF, OfDig 48, Confed1_ 0");
}

TEST_F(PluginRunnerTest, AChangeOutsideTheImageIsMarkedAndTheNextOneRuns) {
  start(plugin({"[Plugin]", "Multi=3", "Offset=10", "Offset1=00000200", "Offset2=30"}));
  EXPECT_EQ(walk(), (std::vector<std::string>{
                        "0: Of 10, SD , RD , OfDig 16, Confed1_ 0",
                        "1: Of 00000200, SD , RD , OfDig 512, Confed1_ 1",
                        "2: Of 30, SD , RD , OfDig 48, Confed1_ 0",
                    }));
}

TEST_F(PluginRunnerTest, TheRangeCheckComparesWithTheRecordedSize) {
  struct Case {
    std::string offset;
    std::uint32_t size;
    int confed;
  };
  const Case cases[] = {
      {"000000FF", 0x100, 0}, {"00000100", 0x100, 1},      {"FFFFFFFF", 0x100, 1},
      {"80000000", 0x100, 1}, {"00000000", 0x100, 0},      {"00000000", 0, 1},
      {"FFFFFFFE", 0xFFFFFFFF, 0},                         {"FFFFFFFF", 0xFFFFFFFF, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("offset " + c.offset + ", size " + std::to_string(c.size));
    imageSize = c.size;
    start(plugin({"[Plugin]", "Offset=" + c.offset}));
    ASSERT_EQ(runner.doPl().kind, Step::Kind::Change);
    EXPECT_EQ(runner.current().Confed1_, c.confed);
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
    start(plugin({"[Plugin]", "Offset=" + c.offset}));
    ASSERT_EQ(runner.doPl().kind, Step::Kind::Change);
    EXPECT_EQ(runner.current().Of, c.offset);
    EXPECT_EQ(runner.current().OfDig, c.ofDig);
  }
}

TEST_F(PluginRunnerTest, MultiOfOneOrLessGivesOnlyChangeZero) {
  for (std::string_view multi : {"Multi=1", "Multi=0", "Multi=-4", "Multi=abc", ""}) {
    SCOPED_TRACE(multi);
    start(plugin({"[Plugin]", multi, "Offset=10", "Offset1=20", "Offset2=30"}));
    EXPECT_EQ(indices(), std::vector<std::string>{"0"});
  }
}

TEST_F(PluginRunnerTest, AMissingPluginIsOneEmptyChangeAtOffsetZero) {
  start(folder / "missing.vrx");
  EXPECT_EQ(runner.readStatus(), ReadStatus::NotFound);
  EXPECT_EQ(walk(), std::vector<std::string>{"0: Of , SD , RD , OfDig 0, Confed1_ 0"});
}

TEST_F(PluginRunnerTest, StorePlNmForgetsThePreviousPlugin) {
  start(plugin({"[Plugin]", "Multi=3", "Offset=10", "SearchData=AA", "Offset1=20", "Offset2=30"}));
  ASSERT_EQ(runner.doPl().kind, Step::Kind::Change);
  // Started again before its numbered changes ran: the new plugin decides.
  start(folder.write("two.vrx", test::CrLfLines({"[Plugin]", "Offset=40"})));
  EXPECT_EQ(walk(), std::vector<std::string>{"0: Of 40, SD , RD , OfDig 64, Confed1_ 0"});
}

// What StorePlNm was given is what doPl hands on, even when the file changes
// on disk in between.
TEST_F(PluginRunnerTest, TheFileOnDiskIsNotReadAgainDuringTheWalk) {
  const auto path = plugin({"[Plugin]", "Multi=2", "Offset=10", "SearchData=AA", "Offset1=20", "SearchData1=BB"});
  start(path);
  test::WriteFile(path, test::CrLfLines({"[Plugin]", "Multi=5", "Offset=11", "SearchData=CC", "Offset1=21",
                                         "SearchData1=DD", "Offset2=31"}));
  EXPECT_EQ(walk(), (std::vector<std::string>{"0: Of 10, SD AA, RD , OfDig 16, Confed1_ 0",
                                              "1: Of 20, SD BB, RD , OfDig 32, Confed1_ 0"}));

  // The next plugin read sees the file as it is now.
  start(path);
  EXPECT_EQ(indices(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

TEST_F(PluginRunnerTest, MultiTwoWithoutNumberedKeysStillRunsASecondEmptyChange) {
  start(plugin({"[Plugin]", "Multi=2", "Offset=10", "SearchData=AA"}));
  EXPECT_EQ(walk(), (std::vector<std::string>{"0: Of 10, SD AA, RD , OfDig 16, Confed1_ 0",
                                              "1: Of , SD , RD , OfDig 0, Confed1_ 0"}));
}

// Changes past the last numbered key all read alike; a huge Multi runs a
// thousand of them and passes over the rest in one step instead of looping
// for ever.
TEST_F(PluginRunnerTest, AHugeMultiRunsAThousandAlikeChangesAndSkipsTheRest) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::int32_t lastIndex;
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
    start(folder.write("huge.vrx", text));
    std::vector<std::string> expected;
    for (std::int32_t i = 0; i <= c.lastIndex; ++i) expected.push_back(std::to_string(i));
    if (c.skipped) expected.push_back("skipped " + std::to_string(*c.skipped));
    EXPECT_EQ(indices(), expected);
  }
}

// Changes in the gaps between numbered keys read alike too: a far numbered key
// must not let a huge Multi run every empty change before it.
TEST_F(PluginRunnerTest, GapsBetweenNumberedKeysShareOneThousandAlikeChanges) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::int64_t changesRun;  // change 0 included
    std::vector<std::int32_t> keyedRun;  // numbered changes with keys, all run
    std::vector<std::int64_t> skipped;
  };
  const Case cases[] = {
      {"one far key", {"Multi=2147483647", "Offset2147483646=10"}, 1002, {2147483646}, {2147483645LL - 1000}},
      {"small gaps run whole", {"Multi=10", "Offset3=10", "SearchData7=AA"}, 10, {3, 7}, {}},
      {"budget shared by the gaps, tail apart",
       {"Multi=5000", "Offset1500=1", "Offset3000=1"}, 2003, {1500, 3000}, {499, 1499, 999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "[Plugin]\r\nOffset=10\r\n";
    for (const std::string& line : c.lines) text += line + "\r\n";
    start(folder.write("gaps.vrx", text));
    std::int64_t count = 0;
    std::int32_t previous = -1;
    std::vector<std::int32_t> keyedRun;
    std::vector<std::int64_t> skipped;
    for (Step step = runner.doPl(); step.kind != Step::Kind::Done; step = runner.doPl()) {
      if (step.kind == Step::Kind::Skipped) {
        skipped.push_back(step.skipped);
        continue;
      }
      const CurrentChange& change = runner.current();
      ++count;
      EXPECT_GT(change.index, previous);
      previous = change.index;
      if (change.index > 0 && (!change.Of.empty() || !change.SD.empty())) keyedRun.push_back(change.index);
    }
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
      {"Multi=2147483647", "Offset5=1", "Offset2147483646=10"},
      {},
  };
  for (const auto& lines : cases) {
    SCOPED_TRACE(testing::PrintToString(lines));
    std::string text = "[Plugin]\r\nOffset=10\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    const auto path = folder.write("walk.vrx", text);
    start(path);
    const std::vector<std::string> forward = indices();
    start(path, Direction::TakeOff);
    EXPECT_EQ(indices(), std::vector<std::string>(forward.rbegin(), forward.rend()));
    EXPECT_EQ(runner.doPl().kind, Step::Kind::Done) << "once only";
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
    start(plugin({"[Plugin]", "Offset=10", "SearchData=" + c.search, "ReplaceData=" + c.replace}), Direction::TakeOff);
    ASSERT_EQ(runner.doPl().kind, Step::Kind::Change);
    const CurrentChange& change = runner.current();
    EXPECT_EQ((std::vector<std::string>{std::string(change.SD), std::string(change.RD)}),
              (std::vector<std::string>{c.checked, c.written}));
    // The plugin's own texts stay as written.
    EXPECT_EQ(change.texts.search, c.search);
    EXPECT_EQ(change.texts.replace, c.replace);
  }
}

// The look-ahead names the offset of the change kLookAhead indices further,
// while there is one, in the direction of the walk.
TEST_F(PluginRunnerTest, UpcomingOffsetNamesTheOffsetOfAChangeAhead) {
  constexpr std::int32_t kMulti = 20;
  static_assert(PluginRunner::kLookAhead < kMulti);
  const auto offsetOf = [](std::int32_t index) { return index == 12 ? 0 : HexToInt(std::to_string(100 + index)); };
  std::string text = "[Plugin]\r\nMulti=" + std::to_string(kMulti) + "\r\nOffset=100\r\n";
  for (std::int32_t i = 1; i < kMulti; ++i) {
    if (i != 12) text += "Offset" + std::to_string(i) + "=" + std::to_string(100 + i) + "\r\n";
  }
  const auto path = folder.write("ahead.vrx", text);
  for (const Direction direction : {Direction::Apply, Direction::TakeOff}) {
    SCOPED_TRACE(direction == Direction::Apply ? "applied" : "taken off");
    start(path, direction);
    const std::int32_t step = direction == Direction::Apply ? PluginRunner::kLookAhead : -PluginRunner::kLookAhead;
    std::int32_t changes = 0;
    while (runner.doPl().kind == Step::Kind::Change) {
      ++changes;
      const std::int32_t ahead = runner.current().index + step;
      const std::optional<std::uint32_t> expected =
          ahead >= 0 && ahead < kMulti ? std::optional<std::uint32_t>(offsetOf(ahead)) : std::nullopt;
      EXPECT_EQ(runner.upcomingOffset(), expected) << "change " << runner.current().index;
    }
    EXPECT_EQ(changes, kMulti);
  }
}

}  // namespace
}  // namespace vostrel
