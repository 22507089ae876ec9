#include "image/paged_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/large_pages.h"

namespace vostrel {

namespace {

constexpr std::size_t RegionsFor(std::size_t size) noexcept {
  return (size + PagedFile::kRegion - 1) / PagedFile::kRegion;
}

}  // namespace

PagedFile::PagedFile(SourceFile file)
    : m_file(std::move(file)), m_size(static_cast<std::size_t>(m_file.size())), m_fileEnd(m_file.size()) {
  m_regions.resize(RegionsFor(m_size));
}

PagedFile::~PagedFile() {
  for (Region& region : m_regions) UnmapLargePages(region.whole, kRegion);
  for (std::uint8_t* chunk : m_chunks) UnmapLargePages(chunk, kRegion);
}

bool PagedFile::grow(std::size_t size) {
  if (size <= m_size) return true;
  // Regions stay after a shrink, with whatever they hold.
  if (RegionsFor(size) > m_regions.size()) {
    try {
      m_regions.resize(RegionsFor(size));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  m_size = size;
  return true;
}

void PagedFile::shrink(std::size_t size) noexcept {
  if (size >= m_size) return;
  // Held bytes past the new end become zero, for when the bytes grow again.
  for (std::size_t at = size; at < m_size;) {
    const std::size_t within = at % kPage;
    const std::size_t piece = std::min(kPage - within, m_size - at);
    if (const std::uint8_t* held = heldPage(at); held != nullptr) {
      std::memset(const_cast<std::uint8_t*>(held) + within, 0, piece);  // our own page, held for writing
    }
    at += piece;
  }
  m_size = size;
  m_fileEnd = std::min<std::uint64_t>(m_fileEnd, size);
}

void PagedFile::fill(std::uint8_t* into, std::uint64_t from, std::size_t count) noexcept {
  const std::uint64_t end = m_fileEnd;
  if (from >= end) return;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, end - from));
  // Whatever does not come stays zero; the run must not save what it made of it.
  if (m_file.readAt(from, into, wanted) != wanted) m_shortRead = true;
}

std::uint8_t* PagedFile::newPage() noexcept {
  if (!m_freePages.empty()) {
    std::uint8_t* page = m_freePages.back();
    m_freePages.pop_back();
    std::memset(page, 0, kPage);
    return page;
  }
  if (m_chunkPagesUsed == kPagesPerRegion) {
    auto* chunk = static_cast<std::uint8_t*>(MapLargePages(kRegion));  // arrives zeroed
    if (chunk == nullptr) return nullptr;
    try {
      m_chunks.push_back(chunk);
    } catch (const std::bad_alloc&) {
      UnmapLargePages(chunk, kRegion);
      return nullptr;
    }
    m_chunkPagesUsed = 0;
  }
  return m_chunks.back() + kPage * m_chunkPagesUsed++;
}

bool PagedFile::readRegion(std::size_t index) noexcept {
  Region& region = m_regions[index];
  auto* whole = static_cast<std::uint8_t*>(MapLargePages(kRegion));
  if (whole == nullptr) return false;
  fill(whole, std::uint64_t{index} * kRegion, kRegion);
  // Pages held already may hold writes: theirs win.
  for (std::size_t i = 0; i < kPagesPerRegion; ++i) {
    std::uint8_t* page = region.pages[i];
    if (page == nullptr) continue;
    std::memcpy(whole + i * kPage, page, kPage);
    try {
      m_freePages.push_back(page);
    } catch (const std::bad_alloc&) {
      // The page stays unused in its chunk until the file is closed.
    }
  }
  region.pages.reset();
  region.loaded = 0;
  region.whole = whole;
  return true;
}

std::uint8_t* PagedFile::page(std::size_t at) noexcept {
  const std::size_t index = at / kRegion;
  Region& region = m_regions[index];
  const std::size_t inRegion = at % kRegion / kPage;
  if (region.whole != nullptr) return region.whole + inRegion * kPage;
  if (region.pages && region.pages[inRegion] != nullptr) return region.pages[inRegion];
  if (region.loaded >= kPagesBeforeRegion && readRegion(index)) return region.whole + inRegion * kPage;

  if (!region.pages) {
    region.pages.reset(new (std::nothrow) std::uint8_t*[kPagesPerRegion]());
    if (!region.pages) return nullptr;
  }
  std::uint8_t* page = newPage();
  if (page == nullptr) return nullptr;
  fill(page, at / kPage * kPage, kPage);
  region.pages[inRegion] = page;
  ++region.loaded;
  return page;
}

const std::uint8_t* PagedFile::heldPage(std::size_t at) const noexcept {
  const Region& region = m_regions[at / kRegion];
  const std::size_t inRegion = at % kRegion / kPage;
  if (region.whole != nullptr) return region.whole + inRegion * kPage;
  return region.pages ? region.pages[inRegion] : nullptr;
}

void PagedFile::read(std::size_t from, std::uint8_t* out, std::size_t count) noexcept {
  while (count > 0) {
    const std::size_t within = from % kPage;
    const std::size_t piece = std::min(count, kPage - within);
    if (const std::uint8_t* bytes = page(from); bytes != nullptr) {
      std::memcpy(out, bytes + within, piece);
    } else {
      // No memory to hold the page: it was never written, so the file has it.
      std::memset(out, 0, piece);
      fill(out, from, piece);
    }
    from += piece;
    out += piece;
    count -= piece;
  }
}

void PagedFile::write(std::size_t at, std::uint8_t byte) {
  std::uint8_t* bytes = page(at);
  if (bytes == nullptr) throw std::bad_alloc();
  bytes[at % kPage] = byte;
  const std::size_t inRegion = at % kRegion / kPage;
  m_regions[at / kRegion].written[inRegion / 64] |= std::uint64_t{1} << (inRegion % 64);
}

std::string PagedFile::writeChanges(const ChangeWriter& write) const {
  const std::uint64_t fileEnd = m_fileEnd;
  const auto writeRun = [&](std::uint64_t start, std::uint64_t end, const std::uint8_t* bytes) -> std::string {
    end = std::min(end, fileEnd);
    return start < end ? write(start, bytes, static_cast<std::size_t>(end - start)) : std::string();
  };
  // The pages written, as far as the file reaches. A region read at once goes
  // in one piece from its first written page to its last: the pages between
  // hold the file's bytes, and one write costs less than many.
  for (std::size_t index = 0; index < m_regions.size(); ++index) {
    const Region& region = m_regions[index];
    const std::uint64_t regionStart = std::uint64_t{index} * kRegion;
    if (regionStart >= fileEnd) break;
    std::size_t first = kPagesPerRegion;
    std::size_t last = 0;
    for (std::size_t page = 0; page < kPagesPerRegion; ++page) {
      if ((region.written[page / 64] >> (page % 64) & 1) == 0) continue;
      if (region.whole == nullptr) {
        std::string problem = writeRun(regionStart + page * kPage, regionStart + (page + 1) * kPage, region.pages[page]);
        if (!problem.empty()) return problem;
      }
      first = std::min(first, page);
      last = page + 1;
    }
    if (region.whole != nullptr && first < last) {
      std::string problem =
          writeRun(regionStart + first * kPage, regionStart + last * kPage, region.whole + first * kPage);
      if (!problem.empty()) return problem;
    }
  }
  // Past the file's end every byte counts, written or not (zero).
  static constexpr std::array<std::uint8_t, kPage> kZeros{};
  for (std::uint64_t at = fileEnd; at < m_size;) {
    const std::size_t within = static_cast<std::size_t>(at % kPage);
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kPage - within, m_size - at));
    const std::uint8_t* held = heldPage(static_cast<std::size_t>(at));
    const std::uint8_t* bytes = held != nullptr ? held + within : kZeros.data();
    if (std::string problem = write(at, bytes, piece); !problem.empty()) return problem;
    at += piece;
  }
  return {};
}

}  // namespace vostrel
