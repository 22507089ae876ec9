/*
 * Reads a whole regular file into a string sized from fstat. Writes a file by creating a uniquely
 * named temporary beside it, writing every byte, closing it and renaming it over the target. Reads
 * report failure as false. Writes report it as strerror text, and the temporary is unlinked on any
 * failure after it was created.
 */
#include "text/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace vostrel {

namespace {

// A single write may take fewer bytes than asked, so the loop goes on from where it stopped; EINTR
// retries the same rest.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string TemporaryName(const std::filesystem::path& target) {
  // Seeded once per process. The suffix is a dot, 16 hex digits and ".tmp"; O_EXCL at the open
  // makes a clash fail instead of reusing an existing file.
  static std::mt19937_64 generator{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(generator()));
  return target.string() + suffix;
}

template <typename String>
bool ReadInto(const std::filesystem::path& path, String& out) {
  out.clear();
  // O_NONBLOCK: a named pipe without a writer is refused below instead of
  // waiting for ever; regular files read as usual.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  // The buffer is sized from st_size. A file that shrinks while read ends at a read of 0 and is
  // cut to the bytes got; a file that grows keeps only the first st_size bytes.
  out.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  out.resize(done);
  return true;
}

}  // namespace

bool ReadWholeFile(const std::filesystem::path& path, std::string& out) { return ReadInto(path, out); }

bool ReadWholeFile(const std::filesystem::path& path, LargeString& out) { return ReadInto(path, out); }

std::string WriteFileAtomically(const std::filesystem::path& path, const void* data,
                                std::size_t size) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return "a folder has this name";

  const std::string temporary = TemporaryName(path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return std::strerror(errno);

  // Keep the permissions of a file that is replaced.
  struct stat old{};
  // Only when the target exists; a new file keeps 0666 less the umask.
  if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);

  const bool written = WriteAll(fd, static_cast<const char*>(data), size);
  // Saved before close, which may overwrite errno.
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    // A write failure reports its own error; otherwise the failure is close's.
    return std::strerror(written ? errno : writeError);
  }
  // The temporary sits in the target's folder, so rename replaces the target in one step and never
  // leaves it half written.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int renameError = errno;
    ::unlink(temporary.c_str());
    return std::strerror(renameError);
  }
  return {};
}

}  // namespace vostrel
