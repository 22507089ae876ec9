// A plugin made from two arbitrary images, and its round trip.
//
// The input's first byte gives the gap, the next two (low first) ORIGINAL's
// length, cut to what is there; the bytes after them are ORIGINAL, then
// PATCHED. When ImageDiff makes a plugin, patching ORIGINAL with it gives
// PATCHED and taking it off PATCHED gives ORIGINAL, byte for byte; when it
// refuses, the images are as its reason says.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/patcher.h"
#include "editor/image_diff.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace vostrel;
using fuzz::Check;

std::string Held(const FirmwareImage& image) {
  return image.size() == 0 ? std::string() : std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

// The image `plugin` leaves on the file `image`, patched in or taken off.
std::string Run(const std::filesystem::path& image, const std::filesystem::path& plugin, Direction direction) {
  fuzz::SilentBoxes boxes;
  Patcher patcher(boxes);
  patcher.log.keepEntries(false);
  Check(patcher.openFirmware(image));
  patcher.runPlugin(plugin.string(), PluginFile(plugin), direction);
  return Held(patcher.image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  DiffOptions options;
  options.gap = data[0] % 20;
  const std::string_view images(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t split = std::min<std::size_t>(images.size(), data[1] | (std::size_t{data[2]} << 8));
  const std::string original(images.substr(0, split));
  const std::string patched(images.substr(split));

  const std::filesystem::path& folder = fuzz::Folder();
  const std::filesystem::path a = folder / "original.bin";
  const std::filesystem::path b = folder / "patched.bin";
  const std::filesystem::path plugin = folder / "made.vrx";
  fuzz::Write(a, original);
  fuzz::Write(b, patched);
  ImageDiff diff(a, b, options);
  std::string text;
  for (std::string_view piece = diff.next(); !piece.empty(); piece = diff.next()) text += piece;
  switch (diff.result().status) {
    case DiffStatus::Ok:
      break;
    case DiffStatus::Identical:
      Check(original == patched && text.empty());
      return 0;
    case DiffStatus::Empty:
      Check(original.empty() && !patched.empty());
      return 0;
    case DiffStatus::Shorter:
      Check(patched.size() < original.size());
      return 0;
    case DiffStatus::GrowsTooFar:
      Check(patched.size() > original.size() + ImageDiff::kLongestGrowth);
      return 0;
    default:
      Check(false);
  }
  fuzz::Write(plugin, text);
  Check(Run(a, plugin, Direction::Apply) == patched);
  Check(Run(b, plugin, Direction::TakeOff) == original);
  return 0;
}
