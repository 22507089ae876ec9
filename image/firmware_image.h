#pragma once
// The firmware file the user chose, held whole in memory or read where it is
// looked at.
//
// One growable byte buffer with one current position, shared by everything
// that reads or writes the image. Buffer rules:
//  - reading at or past the end yields no byte (counted as 0) and does not move
//    the position;
//  - writing at the end appends, so the image grows by one byte;
//  - reading and positioning never change the size: only a change's own bytes
//    grow the image, and only a take-off's cut shrinks it, so no byte the file
//    never had is ever written.
// The file on disk is read only by doOpen; nothing is written back from here.
// doOpen reads it whole, or, with Loading::Lazy, keeps it open and reads only
// the pages that are looked at (see PagedFile): a patch run that writes a copy
// of the file needs no more.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "image/byte_buffer.h"
#include "image/paged_file.h"

namespace vostrel {

class FirmwareImage {
 public:
  // Caption and texts of the load error box.
  static constexpr std::string_view kErrorCaption = "File stream Error";
  static constexpr std::string_view kNotFoundText = "File name not found!";
  static constexpr std::string_view kUnreadableText = "File cannot be read!";
  static constexpr std::string_view kTooLargeText = "File is too large: 4 GiB or more cannot be patched!";
  static constexpr std::size_t kCidOffset = 16;
  // The largest file doOpen loads: offsets are 32 bits wide, and an image
  // stays below 4 GiB. A file too short to hold the CID byte loads as it is,
  // its CID read as 00.
  static constexpr std::uint64_t kLargestFile = 0xFFFFFFFF;
  // Room reserved past the end of a loaded file. Changes start inside the
  // loaded size and write at most a thousand bytes each, so growth past the end
  // stays in it and never copies the image.
  static constexpr std::size_t kGrowthRoom = std::size_t{64} << 10;

  // Events raised by doOpen, in this order: CID or Unknown, then FileSize.
  std::function<void(const std::string& text)> CID;      // "CID 29", "CID 36" or "CID 49"
  std::function<void(const std::string& byte)> Unknown;  // the CID byte as two hex digits
  std::function<void(const std::string& size)> FileSize; // size as eight hex digits
  // The error box of a failed load (text, caption); the UI shows it.
  std::function<void(std::string_view text, std::string_view caption)> FileError;

  enum class Loading {
    Whole,  // read the whole file into memory
    Lazy,   // keep the file open and read the pages looked at (lazyFile())
  };

  // doOpen: loads and identifies a file. On failure the image is empty, FileError is
  // raised, no other event follows, SizeR reads 0 and loaded() is false, so
  // nothing later can patch into an image that is not there.
  void doOpen(const std::filesystem::path& path, Loading loading = Loading::Whole);

  // A file opened to be loaded lazily, before anything is told of it: a run
  // may open the firmware while it reads its plugins, and load it once they
  // are known to be good.
  struct LazySource {
    SourceFile file;
    ReadResult opened;  // what SourceFile::open gave
  };
  [[nodiscard]] static LazySource OpenLazily(const std::filesystem::path& path);
  // doOpen with Loading::Lazy for a file opened before.
  void doOpen(LazySource source);

  // doConvert: reads `count` bytes at the position as hex text into
  // HexFromFile and returns it; bytes past the end read as 00 and do not move
  // the position. Nothing, not empty text, when count <= 0.
  const std::optional<std::string>& doConvert(long long count);

  // doPosition: sets the position. Past the end the image stays as it is: reads
  // there yield 00, and nothing may be written there.
  void doPosition(std::uint64_t position);

  // HexFromFile: the hex text of the last doConvert.
  [[nodiscard]] const std::optional<std::string>& HexFromFile() const noexcept { return m_hex; }
  // SizeR: the size recorded at the last load; nothing before the first one.
  [[nodiscard]] std::optional<std::uint32_t> SizeR() const noexcept { return m_sizeR; }
  // The last doOpen loaded a file (an empty one too).
  [[nodiscard]] bool loaded() const noexcept { return m_loaded; }
  // What the system said when the last doOpen failed; empty after a good one,
  // or when the system gave no reason (a folder, a file too large).
  [[nodiscard]] std::error_code loadError() const noexcept { return m_loadError; }

  // Stream: the image with its position.
  [[nodiscard]] std::size_t size() const noexcept { return m_lazy ? m_lazy->size() : m_bytes.size(); }
  [[nodiscard]] std::size_t position() const noexcept { return m_position; }
  // The bytes of an image loaded whole; nullptr for one loaded lazily.
  [[nodiscard]] const std::uint8_t* data() const noexcept { return m_lazy ? nullptr : m_bytes.data(); }
  // The file behind an image loaded lazily, with the bytes written over it;
  // nullptr for one loaded whole.
  [[nodiscard]] const PagedFile* lazyFile() const noexcept { return m_lazy.get(); }
  [[nodiscard]] PagedFile* lazyFile() noexcept { return m_lazy.get(); }
  // Reads one byte at the position and advances; nothing at or past the end.
  std::optional<std::uint8_t> readByte() noexcept;
  // The byte at `at`, inside the image; the position stays.
  [[nodiscard]] std::uint8_t byteAt(std::size_t at) noexcept;
  // Writes one byte at the position and advances; at the end it appends. The
  // position lies inside the image or at its end: a change writes from an
  // offset inside the image on (ChangeApplier), never past a gap.
  void writeByte(std::uint8_t byte);
  // Cuts the image to `size` bytes when it is longer; a position past the new
  // end moves to it. SizeR does not change.
  void truncate(std::size_t size);
  // From keepUndo on, the bytes that writes and cuts change are remembered;
  // undoWrites puts the image back as it was then (bytes, size, position) and
  // forgets them. Lets a run be tried without changing the image.
  void keepUndo();
  void undoWrites();
  // Makes this image a copy of `other` as loaded: its bytes and SizeR, the
  // position at the start, nothing to undo. Reads nothing of `other` but its
  // bytes, size and SizeR, so another thread may copy an image that the
  // owner's thread only reads meanwhile. False, leaving this image empty,
  // for an image loaded lazily or when memory cannot be had.
  [[nodiscard]] bool copyFrom(const FirmwareImage& other);
  // Copies `count` bytes from `from` on into `out` for display. Bytes at or
  // past the end read as 0, and the image is never enlarged to reach them: the
  // position moves to `from` only when that lies inside the image, and then
  // on past the bytes read.
  void readForDisplay(std::uint64_t from, std::uint8_t* out, std::size_t count) noexcept;
  // Asks the processor to fetch the bytes at offset into its cache; nothing
  // else changes.
  void prefetch(std::uint64_t offset) const noexcept {
    if (m_lazy) {
      m_lazy->prefetch(static_cast<std::size_t>(offset));
    } else if (offset < size()) {
      __builtin_prefetch(m_bytes.data() + offset);
    }
  }

 private:
  void fail(std::string_view text);
  void clear() noexcept;
  // Raises the events of a load that gave `read`.
  void identify(const ReadResult& read);
  [[nodiscard]] bool enlarge(std::size_t size);
  // The `count` bytes from `from` on, all inside the image; valid until the
  // next call.
  const std::uint8_t* bytesAt(std::size_t from, std::size_t count);

  ByteBuffer m_bytes;
  std::unique_ptr<PagedFile> m_lazy;  // set while the image is loaded lazily
  std::vector<std::uint8_t> m_lazyBytes;  // what bytesAt read from m_lazy
  std::size_t m_position = 0;
  std::optional<std::uint32_t> m_sizeR;
  bool m_loaded = false;
  std::optional<std::string> m_hex;
  std::error_code m_loadError;

  struct Undo {
    std::size_t size = 0;
    std::size_t position = 0;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // (position, byte before), in order
  };
  // Remembers the bytes from..to (inside the image) before they change.
  void remember(std::size_t from, std::size_t to);
  std::optional<Undo> m_undo;
};

}  // namespace vostrel
