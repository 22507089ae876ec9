#include "app/patch_into_copy.h"

#include <future>
#include <system_error>
#include <utility>

#include "engine/plugin_file.h"

namespace vostrel {

namespace {

// Why a lazily loaded image may not be saved; empty when it may.
std::string FirmwareProblem(const PagedFile& lazy) {
  if (!lazy.readWell() && lazy.error()) return std::string(kFirmwareUnreadablePrefix) + lazy.error().message();
  if (!lazy.readWell() || !lazy.source().unchanged()) return std::string(kFirmwareChangedText);
  return {};
}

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

std::future<PluginFile> ReadPlugin(const std::string& path) {
  return Meanwhile([path] { return PluginFile(path); });
}

}  // namespace

std::string ImageSave::open(const std::filesystem::path& target) { return m_file.open(target); }

std::string ImageSave::copyLoaded(const FirmwareImage& image) {
  if (const PagedFile* lazy = image.lazyFile()) return m_file.copy(lazy->source(), lazy->source().size());
  return m_file.write(image.data(), image.size());
}

std::string ImageSave::finish(const FirmwareImage& image) {
  if (const PagedFile* lazy = image.lazyFile()) {
    std::string problem = lazy->writeChanges([this](std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
      return m_file.writeAt(offset, bytes, count);
    });
    if (problem.empty()) problem = FirmwareProblem(*lazy);
    if (!problem.empty()) {
      m_file.abort();
      return problem;
    }
  }
  return m_file.commit();
}

CopyRun PatchIntoCopy(Patcher& patcher, const std::filesystem::path& firmware, const std::vector<std::string>& plugins,
                      const std::filesystem::path& output) {
  // The output is opened before any other thread starts: its temporary name
  // and the record that lets Ctrl+C remove it are made while this thread,
  // then the only one, holds the signals back.
  CopyRun run;
  ImageSave save;
  if (!output.empty()) run.saveProblem = save.open(output);

  std::future<PluginFile> next;
  if (!plugins.empty()) next = ReadPlugin(plugins.front());
  run.loaded = patcher.openFirmware(firmware, FirmwareImage::Loading::Lazy);
  if (!run.loaded) return run;
  // The copy reads only the firmware file, through its own offsets: it goes on
  // while the changes are tried.
  std::future<std::string> copied;
  if (!output.empty() && run.saveProblem.empty()) {
    copied = Meanwhile([&save, &patcher] { return save.copyLoaded(patcher.image); });
  }

  for (std::size_t i = 0; i < plugins.size(); ++i) {
    PluginFile plugin = next.get();
    if (i + 1 < plugins.size()) next = ReadPlugin(plugins[i + 1]);
    patcher.runPlugin(plugins[i], std::move(plugin));
  }

  if (copied.valid()) {
    run.saveProblem = copied.get();
    if (run.saveProblem.empty()) {
      patcher.image.doPosition(std::uint64_t{0});  // as Patcher::save leaves it
      run.saveProblem = save.finish(patcher.image);
    }
  }
  return run;
}

}  // namespace vostrel
