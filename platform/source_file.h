#pragma once
// A file kept open while a run reads it in pieces: the firmware of a patch run
// that writes a copy, read only where its changes look.
//
// Every read, and the copy into the output (AtomicFile::copy), goes through
// the descriptor opened here, so a file put in its place meanwhile is never
// read. unchanged() tells whether the path still names that file with the
// size and times it had when opened: nothing made from a file that changed
// under the run may be saved.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/file_descriptor.h"
#include "platform/file_reader.h"

namespace vostrel {

class SourceFile {
 public:
  // Opens the regular file at `path`, of at most `limit` bytes, with the checks
  // and statuses of ReadWholeFile; the result's size is the file's size. On
  // any other status than Read nothing is open.
  [[nodiscard]] ReadResult open(const std::filesystem::path& path, std::uint64_t limit);

  [[nodiscard]] bool isOpen() const noexcept { return static_cast<bool>(m_file); }
  // The size the file had when it was opened.
  [[nodiscard]] std::uint64_t size() const noexcept { return m_identity.size; }

  // Reads up to `count` bytes at `offset` into `out`; the number read. Fewer
  // come only where the file ends (it shrank) or a read fails; error() then
  // tells what the system said.
  std::size_t readAt(std::uint64_t offset, void* out, std::size_t count) noexcept;
  [[nodiscard]] std::error_code error() const noexcept { return m_error; }

  // Whether the path still names the file opened, with the size, modification
  // and change times it had then.
  [[nodiscard]] bool unchanged() const;

 private:
  friend class AtomicFile;  // copies from the descriptor

  struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;   // nanoseconds
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  [[nodiscard]] static bool IdentityOf(int fd, const std::filesystem::path* path, Identity& identity);

  FileDescriptor m_file;
  std::filesystem::path m_path;
  Identity m_identity;
  std::error_code m_error;
};

}  // namespace vostrel
