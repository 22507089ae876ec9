#pragma once
// Opening a file to read it, as every reader in platform/windows does. Used
// inside platform/ only.

#include <cstdint>
#include <filesystem>

#include "platform/file_reader.h"
#include "platform/windows/handle.h"

namespace vostrel::detail {

// Opens the file on a disk at `path`, of at most `limit` bytes, with the
// checks and statuses of ReadWholeFile. On Read, `file` holds it and the
// result's size is the file's size; otherwise `file` is left as it was.
ReadResult OpenToRead(const std::filesystem::path& path, std::uint64_t limit, Handle& file);

}  // namespace vostrel::detail
