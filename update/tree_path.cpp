#include "update/tree_path.h"

#include <system_error>

#include "platform/utf8_path.h"

namespace vostrel {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLeadsOut = "a symbolic link leads out of the plugin folder";

// True when `path` (canonical) is `root` or lies under it.
bool Under(const fs::path& root, const fs::path& path) {
  auto it = path.begin();
  for (const fs::path& piece : root) {
    if (it == path.end() || *it != piece) return false;
    ++it;
  }
  return true;
}

}  // namespace

std::string LeavesTree(const fs::path& root, const fs::path& relative) {
  if (relative.has_root_path()) return kLeadsOut;
  fs::path at = root;
  for (const fs::path& piece : relative) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") return kLeadsOut;
    at /= piece;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(at, ec);
    if (status.type() == fs::file_type::not_found) return {};
    if (status.type() == fs::file_type::none) return "cannot look at " + Utf8FromPath(at) + ": " + ec.message();
    if (!fs::is_symlink(status)) continue;
    // The whole chain at once: canonical follows every link on its way.
    fs::path target = fs::canonical(at, ec);
    if (ec) return "a symbolic link leads nowhere";
    if (!Under(root, target)) return kLeadsOut;
    at = std::move(target);
  }
  return {};
}

}  // namespace vostrel
