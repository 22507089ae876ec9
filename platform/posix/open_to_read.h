#pragma once
// Opening a file to read it, as every reader in platform/posix does. Used
// inside platform/ only.

#include <cstdint>
#include <filesystem>

#include "platform/file_reader.h"
#include "platform/posix/file_descriptor.h"

namespace vostrel::detail {

// Opens the regular file at `path`, of at most `limit` bytes, with the checks
// and statuses of ReadWholeFile. On Read, `file` holds it and the result's
// size is the file's size; otherwise `file` is left as it was.
ReadResult OpenToRead(const std::filesystem::path& path, std::uint64_t limit, FileDescriptor& file);

}  // namespace vostrel::detail
