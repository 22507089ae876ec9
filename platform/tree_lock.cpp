/*
 * Splits a lock file's record into folder paths, one per non-empty line, for either system's
 * TreeLock.
 */
#include "platform/tree_lock.h"

#include "platform/utf8_path.h"

namespace vostrel {

std::vector<std::filesystem::path> RecordedFolders(std::string_view record) {
  std::vector<std::filesystem::path> folders;
  for (std::size_t at = 0; at < record.size();) {
    std::size_t end = record.find('\n', at);
    if (end == std::string_view::npos) end = record.size();
    if (end > at) folders.push_back(PathFromUtf8(record.substr(at, end - at)));
    // Skips the newline; past the end the loop stops.
    at = end + 1;
  }
  return folders;
}

}  // namespace vostrel
