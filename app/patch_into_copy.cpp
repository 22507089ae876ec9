#include "app/patch_into_copy.h"

#include <algorithm>
#include <future>
#include <system_error>
#include <utility>

#include "engine/plugin_file.h"

namespace vostrel {

namespace {

// `work` on a thread of its own where one can be had, else when its result is
// asked for.
template <typename Work>
auto Meanwhile(Work work) {
  try {
    return std::async(std::launch::async, std::move(work));
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(work));
  }
}

// Whether the changes of `plugins` leave most pages of `image` untouched (two
// changes in every other page would touch nearly all of them).
bool FewPagesTouched(const std::vector<ReadPlugin>& plugins, const FirmwareImage& image) {
  std::uint64_t changes = 0;
  for (const ReadPlugin& plugin : plugins) changes += plugin.file.numberedChanges().size() + 1;
  return changes * PagedFile::kPage * 2 < image.size();
}

}  // namespace

CopyRun PatchIntoCopy(Patcher& patcher, const std::filesystem::path& firmware, const PluginsReader& readPlugins,
                      Direction direction, const std::filesystem::path& output) {
  // The output is opened before any other thread starts: its temporary name
  // and the record that lets Ctrl+C remove it are made while this thread,
  // then the only one, holds the signals back.
  CopyRun run;
  ImageSave save;
  if (!output.empty()) run.saveProblem = save.open(output);

  // The firmware is opened, silently, while the plugins are read; it is
  // loaded, with its log lines, only once they are all good.
  std::future<std::optional<std::vector<ReadPlugin>>> reading = Meanwhile(readPlugins);
  FirmwareImage::LazySource source = FirmwareImage::OpenLazily(firmware);
  std::optional<std::vector<ReadPlugin>> plugins = reading.get();
  if (!plugins) return run;
  run.pluginsRead = true;
  run.loaded = patcher.openFirmware(std::move(source));
  if (!run.loaded) return run;

  // The copy reads only the firmware file, through its own offsets: it goes
  // on while the changes are tried. Changes that touch most pages are
  // written whole in the end, over any copy: then finish copies only what
  // lies between them.
  std::future<std::string> copied;
  if (!output.empty() && run.saveProblem.empty() && FewPagesTouched(*plugins, patcher.image)) {
    copied = Meanwhile([&save, &patcher] { return save.copyLoaded(patcher.image); });
  }
  patcher.runPlugins(*plugins, direction);

  if (copied.valid()) run.saveProblem = copied.get();
  if (!output.empty() && run.saveProblem.empty()) {
    patcher.image.doPosition(std::uint64_t{0});  // as Patcher::save leaves it
    run.saveProblem = save.finish(patcher.image);
  }
  return run;
}

}  // namespace vostrel
