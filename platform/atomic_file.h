#pragma once
// Saving a file so that the old one survives every failure.
//
//   AtomicFile file;
//   std::string problem = file.open(target);
//   if (problem.empty()) problem = file.write(data, size);   // as many pieces as needed
//   (or file.copy(source, 0, size), then file.writeAt(offset, data, size) over it)
//   if (problem.empty()) problem = file.commit();
//
// The bytes go to a temporary file in the target's folder: one without a name
// where the file system allows it, otherwise one with a short name. commit
// gives it the old target's permissions (and owner and group where allowed),
// flushes it to the disk and renames it over the target; until then the
// target is untouched. A failure, abort(), the destructor, or SIGINT, SIGTERM,
// SIGHUP or SIGQUIT during the save removes the temporary file. What nothing
// can remove (SIGKILL, a crash, a power cut, where the file has a name) the
// next save into the folder removes: a temporary file of ours that is an hour
// old and that no running save holds (each holds its own with flock).
//
// On Windows the temporary file always has a name; commit gives it the old
// target's attributes and moves it over the target (MoveFileExW, write
// through), and Ctrl+C, Ctrl+Break or a closed console window during the
// save removes it; one that a program ended otherwise (Task Manager, a
// crash) left stays. A target that another program holds open cannot be
// replaced: the save is refused, and says so.
//
// Which targets are written: a symbolic link is followed to the file it names
// (that file is replaced, the link stays); a link to a file that does not
// exist, anything that is not a regular file, and a file or folder the user
// may not write are refused before anything is written.
//
// Many files saved together need not each wait for the disk: commit with
// Flush::ByCaller, calling FlushFileSystem once before those commits (their
// bytes reach the disk before any name does) and once after them (the names).
// Windows flushes a whole volume for administrators only: there every commit
// flushes its own file, and FlushFileSystem has nothing left to do.
//
// Problems come back as a short text for the user; empty text means success.
// After a failure the file is closed, and write and commit return that text;
// error() keeps what the system said, for callers that put it in words.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/source_file.h"

namespace vostrel {

enum class Flush {
  Now,       // commit returns once the file and its folder are on the disk
  ByCaller,  // the caller flushes with FlushFileSystem before and after commit
};

class AtomicFile {
 public:
  AtomicFile();
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts a save to `target` (a save already started is discarded first).
  [[nodiscard]] std::string open(const std::filesystem::path& target);
  // Appends `size` bytes.
  [[nodiscard]] std::string write(const void* data, std::size_t size);
  // Writes the `count` bytes of `source` from `offset` on at the same offset
  // (fewer when it ends sooner), copied inside the system where the file
  // systems allow it.
  [[nodiscard]] std::string copy(const SourceFile& source, std::uint64_t offset, std::uint64_t count);
  // Writes `size` bytes at `offset`, over bytes written before or past them.
  // A save either appends with write or places bytes with copy and writeAt.
  [[nodiscard]] std::string writeAt(std::uint64_t offset, const void* data, std::size_t size);
  // Makes what was written `size` bytes long: cut there, or zeros added.
  [[nodiscard]] std::string resize(std::uint64_t size);
  // Puts the written bytes in place of the target and closes.
  [[nodiscard]] std::string commit(Flush flush = Flush::Now);
  // Discards what was written; the target stays as it was.
  void abort() noexcept;

  [[nodiscard]] bool isOpen() const noexcept { return static_cast<bool>(m_save); }
  // True while the written bytes have no name in the folder: a crash now leaves
  // nothing behind.
  [[nodiscard]] bool unnamed() const noexcept;
  // The system's error behind the last failure; empty when the save went
  // well or failed for a reason of our own (a folder named, a link to nowhere).
  // On Windows too it is one of std::errc's conditions where one fits.
  [[nodiscard]] std::error_code error() const noexcept { return m_error; }

 private:
  // The save under way as the system holds it; each system's variant
  // (platform/posix, platform/windows) defines it and the calls that use it.
  struct Save;

  std::string start(const std::filesystem::path& target);
  std::string fail(std::string problem);
  // Empty while bytes may be written; else why not.
  std::string writable();
  // Keeps the system's error (errno; on Windows GetLastError's code) in
  // m_error and returns its text.
  std::string systemProblem(int error);

  std::unique_ptr<Save> m_save;  // only while a save is open
  std::string m_problem;
  std::error_code m_error;
};

// Saves `bytes` as the whole file at `target` in one safe save; the problem,
// or empty text. `error`, when given, receives AtomicFile::error().
[[nodiscard]] std::string SaveWholeFile(const std::filesystem::path& target, std::string_view bytes,
                                        std::error_code* error = nullptr);

// Flushes everything written to the file system that holds `path`, names
// included; the problem, or empty text.
[[nodiscard]] std::string FlushFileSystem(const std::filesystem::path& path);

namespace detail {
// For tests only: false makes every save use a named temporary file, as on a
// file system without unnamed ones.
extern bool g_tryUnnamedTemporary;
// For tests only: false makes every copy go through a buffer, as between file
// systems that cannot copy inside the system.
extern bool g_copyInsideSystem;
}  // namespace detail

}  // namespace vostrel
