// A whole patch run of an arbitrary plugin on a small image.
//
// The input is written as a .vrx file and run by Patcher::runPlugin on a
// 4 KiB image (CID 49), loaded afresh for every input. What must hold for any
// plugin: nothing crashes, the image never shrinks, only an applied change
// changes it (and only a well-formed one is applied), the tally counts exactly
// the result lines and the skipped changes the log reports, and the run ends
// with one summary line and an empty line. The same run on the image loaded
// lazily logs the same lines, and the file with the changes it hands out
// written over it holds the bytes of the image loaded whole. Then, on the
// image the run left: checking the plugin (CheckPlugin) changes nothing; and
// when the run applied every change, none with a ReplaceData longer than its
// SearchData or reaching the image's end (where a grown image and one that
// ended in 00 bytes look alike), taking the plugin off gives back the image as
// loaded, whole and lazily.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/patcher.h"
#include "app/plugin_check.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace vostrel;

constexpr std::size_t kImageSize = 4096;

using fuzz::Check;
using fuzz::SilentBoxes;

std::string Image() {
  std::string image(kImageSize, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 37 + i / 256) & 0xFF);
  image[16] = '\x31';  // CID 49
  return image;
}

// The folder with the image, written once.
const std::filesystem::path& Folder() {
  static const bool written = [] {
    fuzz::Write(fuzz::Folder() / "firmware.bin", Image());
    return true;
  }();
  (void)written;
  return fuzz::Folder();
}

// What a save of `lazy`'s image would hold: the firmware file with the bytes
// that may differ written over it, as long as the image.
std::string LazyBytes(const Patcher& lazy) {
  const PagedFile* file = lazy.image.lazyFile();
  Check(file != nullptr);
  std::string bytes = Image();
  bytes.resize(lazy.image.size(), '\0');
  const std::string problem = file->writeChanges([&](std::uint64_t offset, const std::uint8_t* data, std::size_t count) {
    Check(offset + count <= bytes.size());
    bytes.replace(offset, count, reinterpret_cast<const char*>(data), count);
    return std::string();
  });
  Check(problem.empty() && file->readWell());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& folder = Folder();
  const std::filesystem::path plugin = folder / "fuzz.vrx";
  fuzz::Write(plugin, std::string_view(reinterpret_cast<const char*>(data), size));

  SilentBoxes boxes;
  Patcher patcher(boxes);
  patcher.log.keepEntries(false);
  patcher.openFirmware(folder / "firmware.bin");
  Check(patcher.image.size() == kImageSize);

  std::int64_t results = 0;
  std::int64_t skipped = 0;
  std::int64_t summaries = 0;
  std::string last;
  std::string beforeLast;
  std::vector<std::string> lines;
  patcher.log.onAppended = [&](const LogEntry& entry) {
    lines.push_back(entry.text + '\t' + entry.hex);
    const std::string_view text = entry.text;
    if (text.starts_with('h')) {
      ++results;
    } else if (text.starts_with(Patcher::kSkippedPrefix)) {
      std::int64_t count = 0;
      const std::string_view number = text.substr(Patcher::kSkippedPrefix.size());
      Check(std::from_chars(number.data(), number.data() + number.size(), count).ec == std::errc());
      Check(count > 0);
      skipped += count;
    } else if (text.starts_with("Patched ")) {
      ++summaries;
    }
    beforeLast = std::move(last);
    last = entry.text;
  };
  // The image as the last change left it.
  const auto imageNow = [&patcher] {
    return std::string(reinterpret_cast<const char*>(patcher.image.data()), patcher.image.size());
  };
  const std::string loaded = imageNow();
  std::string before = loaded;
  bool undoable = true;
  const auto eachChange = [&](const ChangeOutcome& outcome) {
    const std::size_t replaceBytes = outcome.replacement.size() / 2;
    undoable = undoable && replaceBytes <= outcome.expected.size() / 2 &&
               std::uint64_t{outcome.offset} + replaceBytes < kImageSize;
    std::string now = imageNow();
    Check((outcome.result == ChangeResult::Malformed) == (outcome.fault != ChangeFault::None));
    if (outcome.result != ChangeResult::Applied) Check(now == before);
    if (outcome.result == ChangeResult::Malformed || outcome.result == ChangeResult::NoSuchOffset) {
      Check(outcome.found.empty());
    }
    before = std::move(now);
  };
  const PluginSummary summary = patcher.runPlugin(plugin.string(), PluginFile(plugin), Direction::Apply, eachChange);

  Check(patcher.image.size() >= kImageSize);
  const PatchTally& tally = patcher.tally();
  Check(summary.changes.applied == tally.applied && summary.changes.skipped == tally.skipped);
  Check(summary.bytes.Patched >= 0 && summary.bytes.Patched <= summary.bytes.Target);
  Check(beforeLast == "Patched " + std::to_string(summary.bytes.Patched) + " bytes of " +
                          std::to_string(summary.bytes.Target) + " target");
  Check(tally.applied >= 0 && tally.notFound >= 0 && tally.outside >= 0 && tally.malformed >= 0);
  Check(tally.applied + tally.notFound + tally.outside + tally.malformed == results);
  Check(tally.skipped == skipped);
  Check(summaries == 1 && beforeLast.starts_with("Patched ") && last.empty());

  Patcher lazy(boxes);
  lazy.log.keepEntries(false);
  lazy.openFirmware(folder / "firmware.bin", FirmwareImage::Loading::Lazy);
  std::vector<std::string> lazyLines;
  lazy.log.onAppended = [&](const LogEntry& entry) { lazyLines.push_back(entry.text + '\t' + entry.hex); };
  lazy.runPlugin(plugin.string(), PluginFile(plugin));
  Check(lazyLines == lines);
  Check(LazyBytes(lazy) == imageNow());

  const bool allApplied = tally.allApplied();
  patcher.log.onAppended = nullptr;
  const std::string patched = imageNow();
  const PluginFile file(plugin);
  (void)CheckPlugin(patcher, plugin.string(), file);
  Check(imageNow() == patched);

  if (allApplied && undoable) {
    patcher.resetTally();
    patcher.runPlugin(plugin.string(), file, Direction::TakeOff);
    Check(patcher.tally().allApplied());
    Check(imageNow() == loaded);
    lazy.log.onAppended = nullptr;
    lazy.runPlugin(plugin.string(), file, Direction::TakeOff);
    Check(LazyBytes(lazy) == loaded);
  }
  return 0;
}
