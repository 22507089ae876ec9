// Taking an arbitrary plugin off a small image, about its end.
//
// The input's first byte gives the image's length (0 to 63), the bytes after
// it the image (00 where the input runs out), the rest the plugin. The plugin
// is taken off the image as loaded, and off the image it left when patched in
// first (which it may have grown). Both times every byte afterwards is the
// byte before or a SearchData byte written back at its change's offset, and
// the image is no longer than before (tests/support/take_off_property.h); and
// the image loaded lazily ends as the one loaded whole.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/patcher.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/take_off_property.h"

namespace {

using namespace vostrel;
using fuzz::Check;

std::string Held(FirmwareImage& image) {
  std::string bytes(image.size(), '\0');
  image.readForDisplay(0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  return bytes;
}

// The image after `plugin` was patched in (when `patchFirst`) and taken off,
// loaded as `loading` says; checked against what the take-off may write.
std::string TakeOff(const std::filesystem::path& image, const std::filesystem::path& plugin, bool patchFirst,
                    FirmwareImage::Loading loading) {
  fuzz::SilentBoxes boxes;
  Patcher patcher(boxes);
  patcher.log.keepEntries(false);
  Check(patcher.openFirmware(image, loading));
  const PluginFile file(plugin);
  if (patchFirst) patcher.runPlugin(plugin.string(), file);
  const std::string before = Held(patcher.image);
  patcher.runPlugin(plugin.string(), file, Direction::TakeOff);
  const std::string after = Held(patcher.image);
  std::vector<test::WrittenBack> written;
  test::AddWrittenBack(file, written);
  Check(test::MadeUpBytes(before, after, written).empty());
  return after;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t length = static_cast<std::uint8_t>(input[0]) % 64;
  std::string image(input.substr(1, length));
  image.resize(length, '\0');
  const std::string_view plugin = input.size() > 1 + length ? input.substr(1 + length) : std::string_view();

  const std::filesystem::path& folder = fuzz::Folder();
  fuzz::Write(folder / "image.bin", image);
  fuzz::Write(folder / "plugin.vrx", plugin);
  for (const bool patchFirst : {false, true}) {
    const std::string whole = TakeOff(folder / "image.bin", folder / "plugin.vrx", patchFirst,
                                      FirmwareImage::Loading::Whole);
    const std::string lazy = TakeOff(folder / "image.bin", folder / "plugin.vrx", patchFirst,
                                     FirmwareImage::Loading::Lazy);
    Check(whole == lazy);
  }
  return 0;
}
