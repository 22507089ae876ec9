// The patch run that writes a copy (PatchIntoCopy: the firmware read only where
// the changes look, copied inside the system, the changes written over it)
// against the run on the image held whole and saved whole, which stays the
// reference: the same log, boxes, tally and output bytes for every plugin of
// the fuzz corpus and for random plugins, put on and taken off; and nothing
// saved when the firmware changes during the run.

#include "app/patch_into_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "tests/support/firmware.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/temp_folder.h"
#include "text/hex.h"

namespace vostrel {
namespace {

namespace fs = std::filesystem;

// What a run left: everything a user can see of it.
struct Outcome {
  std::vector<std::string> log;  // text, hidden hex and result of every line
  std::vector<std::string> boxes;
  std::int64_t applied = 0, notFound = 0, outside = 0, skipped = 0;
  std::string problem;
  std::string output;  // the output file's bytes; "(none)" when there is none
};

void Record(Outcome& outcome, const Patcher& patcher, const test::RecordingBoxes& boxes, const fs::path& output) {
  for (const LogEntry& entry : patcher.log.entries()) {
    outcome.log.push_back(entry.text + "|" + entry.hex + "|" +
                          (entry.change ? std::to_string(static_cast<int>(*entry.change)) : "-"));
  }
  for (const test::ShownBox& box : boxes.shown) outcome.boxes.push_back(box.caption + "|" + box.text);
  const PatchTally& tally = patcher.tally();
  outcome.applied = tally.applied;
  outcome.notFound = tally.notFound;
  outcome.outside = tally.outside;
  outcome.skipped = tally.skipped;
  outcome.output = fs::exists(output) ? test::ReadFile(output) : "(none)";
}

// The reference: loaded whole, run plugin by plugin (taken off: the last
// first), saved whole.
Outcome WholeRun(const fs::path& firmware, const std::vector<std::string>& plugins, const fs::path& output,
                 Direction direction = Direction::Apply) {
  test::RecordingBoxes boxes;
  Patcher patcher(boxes);
  Outcome outcome;
  if (patcher.openFirmware(firmware)) {
    if (direction == Direction::TakeOff) {
      for (auto plugin = plugins.rbegin(); plugin != plugins.rend(); ++plugin) {
        patcher.runPlugin(*plugin, PluginFile(*plugin), Direction::TakeOff);
      }
    } else {
      patcher.patch(plugins);
    }
    outcome.problem = patcher.save(output);
  }
  Record(outcome, patcher, boxes, output);
  return outcome;
}

Outcome CopyRunOf(const fs::path& firmware, const std::vector<std::string>& plugins, const fs::path& output,
                  const std::function<void(const LogEntry&)>& duringRun = {}, Direction direction = Direction::Apply) {
  test::RecordingBoxes boxes;
  Patcher patcher(boxes);
  if (duringRun) patcher.log.onAppended = duringRun;
  const PluginsReader readPlugins = [&plugins] {
    std::vector<ReadPlugin> read;
    for (const std::string& plugin : plugins) read.push_back({plugin, PluginFile(plugin)});
    return std::optional(std::move(read));
  };
  const CopyRun run = PatchIntoCopy(patcher, firmware, readPlugins, direction, output);
  Outcome outcome;
  outcome.problem = run.saveProblem;
  Record(outcome, patcher, boxes, output);
  return outcome;
}

void ExpectSame(const Outcome& copy, const Outcome& whole) {
  EXPECT_EQ(copy.log, whole.log);
  EXPECT_EQ(copy.boxes, whole.boxes);
  EXPECT_EQ(copy.applied, whole.applied);
  EXPECT_EQ(copy.notFound, whole.notFound);
  EXPECT_EQ(copy.outside, whole.outside);
  EXPECT_EQ(copy.skipped, whole.skipped);
  EXPECT_EQ(copy.problem, whole.problem);
  EXPECT_EQ(copy.output.size(), whole.output.size());
  EXPECT_TRUE(copy.output == whole.output) << "the output files differ";
}

// Runs both ways on fresh outputs and compares; then takes the plugins off
// the patched image both ways (cutting what the patch run grew) and compares.
void ExpectSameRuns(const test::TempFolder& folder, const fs::path& firmware, const std::vector<std::string>& plugins) {
  const Outcome whole = WholeRun(firmware, plugins, folder / "whole.out");
  const Outcome copy = CopyRunOf(firmware, plugins, folder / "copy.out");
  ExpectSame(copy, whole);
  if (whole.problem.empty()) {
    SCOPED_TRACE("taken off");
    const fs::path patched = folder / "patched.bin";
    fs::rename(folder / "whole.out", patched);
    ExpectSame(CopyRunOf(patched, plugins, folder / "copy.out", {}, Direction::TakeOff),
               WholeRun(patched, plugins, folder / "whole.out", Direction::TakeOff));
    fs::remove(patched);
  }
  fs::remove(folder / "whole.out");
  fs::remove(folder / "copy.out");
}

// Images of the sizes the cases need: the test pattern with CID 49.
std::string Image(std::size_t size) { return test::FirmwareBytes(size, test::kCid49); }

std::vector<fs::path> CorpusPlugins() {
  std::vector<fs::path> plugins;
  for (const char* target : {"fuzz_patch_run", "fuzz_plugin_reader"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(VOSTREL_FUZZ_CORPUS) / target)) {
      plugins.push_back(entry.path());
    }
  }
  std::sort(plugins.begin(), plugins.end());
  return plugins;
}

// Every plugin of the fuzz corpus, alone and all in one run, on images from
// empty to a few pages.
TEST(PatchIntoCopy, TheFuzzCorpusGivesWhatTheWholeImageGives) {
  test::TempFolder folder;
  const std::vector<fs::path> corpus = CorpusPlugins();
  ASSERT_GE(corpus.size(), 12u);
  std::vector<std::string> all;
  for (const fs::path& plugin : corpus) all.push_back(plugin.string());
  for (std::size_t size : {std::size_t{0}, std::size_t{7}, std::size_t{16}, std::size_t{4096}, std::size_t{3 * 4096 + 5}}) {
    const fs::path firmware = folder.write("fw" + std::to_string(size) + ".bin", Image(size));
    for (const std::string& plugin : all) {
      SCOPED_TRACE(plugin + " on " + std::to_string(size) + " bytes");
      ExpectSameRuns(folder, firmware, {plugin});
    }
    SCOPED_TRACE("the whole corpus in one run on " + std::to_string(size) + " bytes");
    ExpectSameRuns(folder, firmware, all);
  }
}

// A plugin of random changes over `image`: offsets anywhere, near and past the
// end and across page and region borders, bytes that match, that matched
// before an earlier change, that never match, replacements longer than the
// search (growth past the end) and missing keys.
class RandomPlugin {
 public:
  RandomPlugin(std::uint32_t seed, const std::string& image) : m_random(seed), m_image(image) {}

  std::string text(int changes, std::size_t windowStart, std::size_t windowSize) {
    std::vector<std::string> lines = {"[Plugin]", "Author=random", "Multi=" + std::to_string(changes)};
    std::vector<std::pair<std::size_t, std::string>> written;  // earlier replacements, for chains
    for (int i = 0; i < changes; ++i) {
      const std::string suffix = i == 0 ? "" : std::to_string(i);
      std::size_t offset = windowStart + pick(windowSize == 0 ? 1 : windowSize);
      const std::size_t length = 1 + pick(16);
      switch (pick(10)) {
        case 0: offset = m_image.size() - std::min(m_image.size(), pick(4)); break;      // at the end
        case 1: offset = m_image.size() + pick(40); break;                                // past it
        case 2: offset = (1 + pick(3)) * 4096 - pick(8); break;                           // across a page
        case 3: offset = std::size_t{2} * 1024 * 1024 - pick(8); break;                   // across a region
        case 4: if (!written.empty()) offset = written[pick(written.size())].first; break;  // again
        default: break;
      }
      std::string search;
      switch (pick(6)) {
        case 0: search = randomHex(length); break;
        case 1: search = randomHex(length); search.back() = 'a'; break;  // lower case never matches
        case 2:
          for (const auto& [at, hex] : written) {
            if (at == offset) search = hex;  // what an earlier change wrote here
          }
          break;
        default: search = originalHex(offset, length); break;
      }
      const std::string replace = pick(8) == 0 ? "" : randomHex(1 + pick(pick(4) == 0 ? 40 : 16));
      if (pick(20) != 0) lines.push_back("Offset" + suffix + "=" + IntToHex(static_cast<std::uint32_t>(offset), 8));
      if (pick(20) != 0) lines.push_back("SearchData" + suffix + "=" + search);
      if (pick(20) != 0) lines.push_back("ReplaceData" + suffix + "=" + replace);
      written.emplace_back(offset, replace);
    }
    return Join(lines);
  }

 private:
  static std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }
  std::size_t pick(std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(m_random); }
  std::string randomHex(std::size_t bytes) {
    std::string hex;
    for (std::size_t i = 0; i < bytes; ++i) hex += IntToHex(static_cast<std::uint32_t>(pick(256)), 2);
    return hex;
  }
  // The image's bytes there, padded with the zeros a read past the end gives.
  std::string originalHex(std::size_t offset, std::size_t length) {
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t at = offset + i;
      hex += IntToHex(at < m_image.size() ? static_cast<std::uint8_t>(m_image[at]) : 0, 2);
    }
    return hex;
  }

  std::mt19937 m_random;
  const std::string& m_image;
};

TEST(PatchIntoCopy, RandomPluginsGiveWhatTheWholeImageGives) {
  test::TempFolder folder;
  struct Case {
    std::size_t imageSize;
    int changes;
    std::size_t windowStart, windowSize;  // where most changes fall
    int plugins;
  };
  constexpr std::size_t kMiB = 1024 * 1024;
  const Case cases[] = {
      {0, 20, 0, 32, 2},                 // empty: every change outside
      {7, 20, 0, 32, 2},
      {4096, 60, 0, 4096, 3},
      {3 * 4096 + 1, 80, 4000, 8300, 2},
      // Many pages of one region (read at once from some point on) and a few
      // of others, with changes across the region border.
      {5 * kMiB + 123, 700, 2 * kMiB - 200 * 1024, 400 * 1024, 2},
      {5 * kMiB + 123, 300, 0, 5 * kMiB + 123, 1},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    const std::string image = Image(c.imageSize);
    const fs::path firmware = folder.write("fw.bin", image);
    for (int round = 0; round < 3; ++round, ++seed) {
      SCOPED_TRACE("image of " + std::to_string(c.imageSize) + " bytes, seed " + std::to_string(seed));
      std::vector<std::string> plugins;
      for (int p = 0; p < c.plugins; ++p) {
        RandomPlugin random(seed * 100 + static_cast<std::uint32_t>(p), image);
        plugins.push_back(
            folder.write("p" + std::to_string(p) + ".vrx", random.text(c.changes, c.windowStart, c.windowSize)).string());
      }
      // Now and then as on a file system that cannot copy inside the system.
      detail::g_copyInsideSystem = round != 1;
      ExpectSameRuns(folder, firmware, plugins);
      detail::g_copyInsideSystem = true;
    }
  }
}

class FirmwareChanges : public testing::Test {
 protected:
  void SetUp() override {
    image = Image(3 * 1024 * 1024);
    firmware = folder.write("fw.bin", image);
    // Changes in order, so that pages are read after the firmware changed: on
    // a few pages (the copy is made while they run), and on every page (the
    // copy is made after them).
    sparse = writePlugin("sparse.vrx", 200, 15000);
    dense = writePlugin("dense.vrx", 800, 3900);
    output = folder.write("out.bin", "old output");
  }

  std::string writePlugin(const std::string& name, int changes, std::size_t step) {
    std::string text = "[Plugin]\r\nMulti=" + std::to_string(changes) + "\r\n";
    for (int i = 0; i < changes; ++i) {
      const std::size_t offset = static_cast<std::size_t>(i) * step + 100;
      const std::string suffix = i == 0 ? "" : std::to_string(i);
      text += "Offset" + suffix + "=" + IntToHex(static_cast<std::uint32_t>(offset), 8) + "\r\n";
      text += "SearchData" + suffix + "=" + test::HexOf(image, offset, 4) + "\r\n";
      text += "ReplaceData" + suffix + "=DEADBEEF\r\n";
    }
    return folder.write(name, text).string();
  }

  test::TempFolder folder;
  std::string image;
  fs::path firmware;
  std::string sparse, dense;
  fs::path output;
};

TEST_F(FirmwareChanges, AFirmwareChangedDuringTheRunIsToldAndNothingIsSaved) {
  const auto bumpTimes = [this] {
    fs::last_write_time(firmware, fs::last_write_time(firmware) + std::chrono::seconds(5));
  };
  struct Case {
    std::string name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"bytes appended", [this] { test::WriteFile(firmware, image + "more"); }},
      {"shortened", [this] { fs::resize_file(firmware, 100); }},
      {"a byte changed in place",
       [this, &bumpTimes] {
         std::string changed = image;
         changed[2 * 1024 * 1024] ^= 1;
         test::WriteFile(firmware, changed);
         bumpTimes();
       }},
      {"only its times", [&bumpTimes] { bumpTimes(); }},
#ifndef _WIN32  // Windows puts no file in the place of one that is open
      {"another file put in its place",
       [this] {
         test::WriteFile(folder / "other.bin", image);
         fs::rename(folder / "other.bin", firmware);
       }},
#endif
  };
  for (const Case& c : cases) {
    for (const std::string& plugin : {sparse, dense}) {
      SCOPED_TRACE(c.name + " under " + plugin);
      test::WriteFile(firmware, image);
      const auto before = test::Entries(folder.path());
      bool changed = false;
      const Outcome outcome = CopyRunOf(firmware, {plugin}, output, [&](const LogEntry& entry) {
        if (!changed && entry.change) {
          c.change();
          changed = true;
        }
      });
      EXPECT_TRUE(changed);
      EXPECT_EQ(outcome.problem, kFirmwareChangedText);
      EXPECT_EQ(outcome.output, "old output");
      EXPECT_EQ(test::Entries(folder.path()), before);
    }
  }
}

// The output may name the firmware itself: the copy comes from the file
// opened at load, and the patched file takes its place.
TEST_F(FirmwareChanges, TheOutputMayReplaceTheFirmwareItself) {
  for (const std::string& plugin : {sparse, dense}) {
    SCOPED_TRACE(plugin);
    test::WriteFile(firmware, image);
    const Outcome whole = WholeRun(firmware, {plugin}, output);
    const Outcome copy = CopyRunOf(firmware, {plugin}, firmware);
    EXPECT_EQ(copy.problem, "");
    EXPECT_EQ(copy.log, whole.log);
    EXPECT_TRUE(test::ReadFile(firmware) == whole.output);
    EXPECT_EQ(test::Entries(folder.path()), (std::set<std::string>{"fw.bin", "sparse.vrx", "dense.vrx", "out.bin"}));
  }
}

}  // namespace
}  // namespace vostrel
