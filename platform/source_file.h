#pragma once
// A file kept open while a run reads it in pieces: the firmware of a patch run
// that writes a copy, read only where its changes look.
//
// Every read, and the copy into the output (AtomicFile::copy), goes through
// the file opened here, so a file put in its place meanwhile is never read.
// unchanged() tells whether the path still names that file with the size and
// times it had when opened: nothing made from a file that changed under the
// run may be saved.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/file_reader.h"

namespace vostrel {

class SourceFile {
 public:
  SourceFile();
  ~SourceFile();
  SourceFile(SourceFile&&) noexcept;
  SourceFile& operator=(SourceFile&&) noexcept;

  // Opens the regular file at `path`, of at most `limit` bytes, with the checks
  // and statuses of ReadWholeFile; the result's size is the file's size. On
  // any other status than Read nothing is open.
  [[nodiscard]] ReadResult open(const std::filesystem::path& path, std::uint64_t limit);

  [[nodiscard]] bool isOpen() const noexcept { return static_cast<bool>(m_open); }
  // The size the file had when it was opened.
  [[nodiscard]] std::uint64_t size() const noexcept { return m_size; }

  // Reads up to `count` bytes at `offset` into `out`; the number read. Fewer
  // come only where the file ends (it shrank) or a read fails; error() then
  // tells what the system said.
  std::size_t readAt(std::uint64_t offset, void* out, std::size_t count) noexcept;
  [[nodiscard]] std::error_code error() const noexcept { return m_error; }

  // Whether the path still names the file opened, with the size and times it
  // had then.
  [[nodiscard]] bool unchanged() const;

  // Closes the file; size() stays, reads give nothing. Windows replaces no
  // file that is open, and a save may put its output in this file's place.
  void close() noexcept;

 private:
  friend class AtomicFile;  // copies from the open file

  // The open file as the system holds it; each system's variant
  // (platform/posix, platform/windows) defines it.
  struct Open;
  [[nodiscard]] detail::NativeFile native() const noexcept;

  std::unique_ptr<Open> m_open;
  std::uint64_t m_size = 0;
  std::error_code m_error;
};

}  // namespace vostrel
