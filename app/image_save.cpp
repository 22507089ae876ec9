#include "app/image_save.h"

#include <algorithm>
#include <cstdint>

namespace vostrel {

namespace {

// Why a lazily loaded image may not be saved; empty when it may.
std::string FirmwareProblem(const PagedFile& lazy) {
  if (!lazy.readWell() && lazy.error()) return std::string(kFirmwareUnreadablePrefix) + lazy.error().message();
  if (!lazy.readWell() || !lazy.source().unchanged()) return std::string(kFirmwareChangedText);
  return {};
}

}  // namespace

std::string ImageSave::open(const std::filesystem::path& target) { return m_file.open(target); }

std::string ImageSave::copyLoaded(const FirmwareImage& image) {
  m_copied = true;
  if (const PagedFile* lazy = image.lazyFile()) return m_file.copy(lazy->source(), 0, lazy->source().size());
  return m_file.write(image.data(), image.size());
}

std::string ImageSave::finish(FirmwareImage& image) {
  if (PagedFile* lazy = image.lazyFile()) {
    // Without a copy made before, the file's bytes between the changes are
    // copied now.
    const SourceFile& source = lazy->source();
    const std::uint64_t fileEnd = lazy->fileEnd();  // the file's bytes that still count
    std::uint64_t done = m_copied ? fileEnd : 0;    // what the output holds of them
    std::string problem = lazy->writeChanges([&](std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
      if (offset > done) {
        if (std::string copied = m_file.copy(source, done, offset - done); !copied.empty()) return copied;
      }
      done = std::max(done, offset + count);
      return m_file.writeAt(offset, bytes, count);
    });
    if (problem.empty() && done < fileEnd) problem = m_file.copy(source, done, fileEnd - done);
    // A copy made before the run holds the whole file: a run that cut the
    // image shorter leaves less.
    if (problem.empty() && m_copied && lazy->size() < source.size()) problem = m_file.resize(lazy->size());
    if (problem.empty()) problem = FirmwareProblem(*lazy);
    lazy->closeFile();
    if (!problem.empty()) {
      m_file.abort();
      return problem;
    }
  }
  return m_file.commit();
}

}  // namespace vostrel
