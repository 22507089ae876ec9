#pragma once
// The bytes of a firmware file read only where they are looked at: the image
// of a patch run that writes a copy of the file instead of the image held
// whole (see FirmwareImage::Loading::Lazy).
//
// The file stays open (SourceFile). Its bytes come in 4 KiB pages when first
// read or written, and a 2 MiB region of which many pages were wanted is read
// at once. Written pages are kept; writeChanges hands out exactly what may
// differ from the file: the pages written and whatever lies past the file's
// end. Memory grows with the pages touched, not with the file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/source_file.h"

namespace vostrel {

class PagedFile {
 public:
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kPagesPerRegion = 512;
  static constexpr std::size_t kRegion = kPage * kPagesPerRegion;
  // Pages of a region read one by one before the rest of it is read at once:
  // one read of 2 MiB costs about as much as a hundred reads of a page.
  static constexpr std::size_t kPagesBeforeRegion = 64;

  explicit PagedFile(SourceFile file);
  ~PagedFile();
  PagedFile(const PagedFile&) = delete;
  PagedFile& operator=(const PagedFile&) = delete;

  [[nodiscard]] std::size_t size() const noexcept { return m_size; }
  [[nodiscard]] const SourceFile& source() const noexcept { return m_file; }
  // Closes the file (SourceFile::close): pages not held by then can no longer
  // be read, and readWell() turns false when one is asked for.
  void closeFile() noexcept { m_file.close(); }

  // Makes the bytes `size` long when that is longer; the new bytes are zero.
  // False, with nothing changed, when memory cannot be had.
  [[nodiscard]] bool grow(std::size_t size);
  // Cuts the bytes to `size` when they are longer. What grows back later is
  // zero, as in memory, not the file's bytes.
  void shrink(std::size_t size) noexcept;
  // How far the file's own bytes still count: its size, or less once the
  // bytes were cut shorter. Past it every byte may differ from the file.
  [[nodiscard]] std::uint64_t fileEnd() const noexcept { return m_fileEnd; }
  // Copies the `count` bytes from `from` on, all inside size(), to `out`.
  void read(std::size_t from, std::uint8_t* out, std::size_t count) noexcept;
  // Writes one byte inside size(); std::bad_alloc when its page cannot be held.
  void write(std::size_t at, std::uint8_t byte);
  // Asks the processor to fetch byte `at` into its cache when its page is
  // held; nothing else changes.
  void prefetch(std::size_t at) const noexcept {
    if (at < m_size) {
      if (const std::uint8_t* page = heldPage(at)) __builtin_prefetch(page + at % kPage);
    }
  }

  // Whether every read of the file brought what it held when it was opened: a
  // file that shrank or a read that failed brings zeros instead. error() tells
  // what the system said, when it said something.
  [[nodiscard]] bool readWell() const noexcept { return !m_shortRead; }
  [[nodiscard]] std::error_code error() const noexcept { return m_file.error(); }

  // Hands every run of bytes that may differ from the file to `write`, by
  // increasing offset: the pages written (in a region read at once, all from
  // the first to the last), as far as fileEnd(), then all that lies past it. Stops at the first problem `write` returns (a non-empty
  // text) and returns it.
  using ChangeWriter = std::function<std::string(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count)>;
  [[nodiscard]] std::string writeChanges(const ChangeWriter& write) const;

 private:
  struct Region {
    std::uint8_t* whole = nullptr;           // the region read at once (kRegion bytes)
    std::unique_ptr<std::uint8_t*[]> pages;  // until then: each page read, or nullptr
    std::size_t loaded = 0;                  // pages in `pages`
    std::array<std::uint64_t, kPagesPerRegion / 64> written{};  // a bit per page
  };

  // The page holding byte `at`, read when first wanted; nullptr without memory.
  std::uint8_t* page(std::size_t at) noexcept;
  // The page holding byte `at` when it is held already, else nullptr.
  [[nodiscard]] const std::uint8_t* heldPage(std::size_t at) const noexcept;
  bool readRegion(std::size_t index) noexcept;
  std::uint8_t* newPage() noexcept;
  // Reads the file's bytes of [from, from + count) into zeroed memory; past
  // the file's end the memory stays zero.
  void fill(std::uint8_t* into, std::uint64_t from, std::size_t count) noexcept;

  SourceFile m_file;
  std::size_t m_size = 0;
  std::uint64_t m_fileEnd = 0;
  std::vector<Region> m_regions;
  // Pages are carved out of 2 MiB chunks; those of a region read at once are
  // given back for other pages.
  std::vector<std::uint8_t*> m_chunks;
  std::size_t m_chunkPagesUsed = kPagesPerRegion;
  std::vector<std::uint8_t*> m_freePages;
  bool m_shortRead = false;
};

}  // namespace vostrel
