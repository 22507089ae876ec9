#pragma once
// Whole-file reads and safe whole-file writes.

#include <cstddef>
#include <filesystem>
#include <string>

#include "text/large_pages.h"

namespace vostrel {

// Reads the whole file into `out`. Returns false (and leaves `out` empty) when
// the path is not a readable regular file.
[[nodiscard]] bool ReadWholeFile(const std::filesystem::path& path, std::string& out);
// The same into a string that holds a big file in large pages.
[[nodiscard]] bool ReadWholeFile(const std::filesystem::path& path, LargeString& out);

// Writes `size` bytes to `path` through a temporary file beside it that is
// renamed over the target only when every byte is written, so a failure never
// leaves a half-written or emptied target. Returns an empty string on success,
// otherwise a short description of what failed (for the user).
[[nodiscard]] std::string WriteFileAtomically(const std::filesystem::path& path, const void* data,
                                              std::size_t size);

}  // namespace vostrel
