// The file a run reads in pieces, on both systems; the system calls are in
// platform/posix and platform/windows (platform/open_file.h).
#include "platform/source_file.h"

#include <cerrno>
#include <utility>

#include "platform/open_file.h"

namespace vostrel {

struct SourceFile::Open {
  detail::OwnedFile file;
  std::filesystem::path path;  // absolute: the working folder may change
  detail::FileIdentity identity;
};

SourceFile::SourceFile() = default;
SourceFile::~SourceFile() = default;
SourceFile::SourceFile(SourceFile&&) noexcept = default;
SourceFile& SourceFile::operator=(SourceFile&&) noexcept = default;

void SourceFile::close() noexcept { m_open.reset(); }

// kNoFile when closed, so AtomicFile can tell that there is no file to copy from.
detail::NativeFile SourceFile::native() const noexcept { return m_open ? m_open->file.get() : detail::kNoFile; }

ReadResult SourceFile::open(const std::filesystem::path& path, std::uint64_t limit) {
  // Everything from a previous open goes first, so a failed open leaves nothing open and size() at
  // 0.
  m_open.reset();
  m_size = 0;
  m_error.clear();
  auto open = std::make_unique<Open>();
  ReadResult result = detail::OpenToRead(path, limit, open->file);
  if (result.status != ReadStatus::Read) return result;
  // The identity taken right after opening is what unchanged() later compares against; a failure
  // here reports CannotRead with errno.
  if (!detail::IdentityOf(open->file.get(), open->identity)) {
    return {ReadStatus::CannotRead, 0, {errno, std::generic_category()}};
  }
  std::error_code ignored;
  open->path = std::filesystem::absolute(path, ignored);
  m_size = open->identity.size;
  m_open = std::move(open);
  // Example: a 4096-byte file gives result.size 4096, the same value size() returns.
  result.size = static_cast<std::size_t>(m_size);
  return result;
}

std::size_t SourceFile::readAt(std::uint64_t offset, void* out, std::size_t count) noexcept {
  std::size_t done = 0;
  while (m_open && done < count) {
    // Offsets advance by what each read gave: asked for 100 at 1000, a read of 60 makes the next
    // request 40 at 1060.
    const std::ptrdiff_t got = detail::ReadAt(m_open->file.get(), static_cast<char*>(out) + done, count - done,
                                              offset + done);
    if (got < 0) {
      if (errno == EINTR) continue;
      m_error = std::error_code(errno, std::generic_category());
      break;
    }
    if (got == 0) break;  // the file ends here now
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool SourceFile::unchanged() const {
  if (!m_open) return false;
  detail::FileIdentity open;
  detail::FileIdentity named;
  // The descriptor's identity catches a file changed in place; the path's catches one renamed or
  // replaced meanwhile.
  return detail::IdentityOf(m_open->file.get(), open) && open == m_open->identity &&
         detail::IdentityOf(m_open->path, named) && named == m_open->identity;
}

}  // namespace vostrel
