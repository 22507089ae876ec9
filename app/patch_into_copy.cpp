#include "app/patch_into_copy.h"

#include <algorithm>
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

// Whether `plugin`'s changes leave most pages of `image` untouched (two
// changes in every other page would touch nearly all of them).
bool FewPagesTouched(const PluginFile& plugin, const FirmwareImage& image) {
  const std::uint64_t changes = plugin.numberedChanges().size() + 1;
  return changes * PagedFile::kPage * 2 < image.size();
}

std::future<PluginFile> ReadPlugin(const std::string& path) {
  return Meanwhile([path] { return PluginFile(path); });
}

}  // namespace

std::string ImageSave::open(const std::filesystem::path& target) { return m_file.open(target); }

std::string ImageSave::copyLoaded(const FirmwareImage& image) {
  m_copied = true;
  if (const PagedFile* lazy = image.lazyFile()) return m_file.copy(lazy->source(), 0, lazy->source().size());
  return m_file.write(image.data(), image.size());
}

std::string ImageSave::finish(const FirmwareImage& image) {
  if (const PagedFile* lazy = image.lazyFile()) {
    // Without a copy made before, the file's bytes between the changes are
    // copied now.
    const SourceFile& source = lazy->source();
    std::uint64_t done = m_copied ? source.size() : 0;  // what the output holds of the file
    std::string problem = lazy->writeChanges([&](std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
      if (offset > done) {
        if (std::string copied = m_file.copy(source, done, offset - done); !copied.empty()) return copied;
      }
      done = std::max(done, offset + count);
      return m_file.writeAt(offset, bytes, count);
    });
    if (problem.empty() && done < source.size()) problem = m_file.copy(source, done, source.size() - done);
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
  std::future<std::string> copied;
  for (std::size_t i = 0; i < plugins.size(); ++i) {
    PluginFile plugin = next.get();
    if (i + 1 < plugins.size()) next = ReadPlugin(plugins[i + 1]);
    // The copy reads only the firmware file, through its own offsets: it goes
    // on while the changes are tried. Changes that touch most pages are
    // written whole in the end, over any copy: then finish copies only what
    // lies between them.
    if (i == 0 && !output.empty() && run.saveProblem.empty() && FewPagesTouched(plugin, patcher.image)) {
      copied = Meanwhile([&save, &patcher] { return save.copyLoaded(patcher.image); });
    }
    patcher.runPlugin(plugins[i], std::move(plugin));
  }

  if (copied.valid()) run.saveProblem = copied.get();
  if (!output.empty() && run.saveProblem.empty()) {
    patcher.image.doPosition(std::uint64_t{0});  // as Patcher::save leaves it
    run.saveProblem = save.finish(patcher.image);
  }
  return run;
}

}  // namespace vostrel
