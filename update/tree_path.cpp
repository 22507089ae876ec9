/*
 * Decides whether a relative path may be used in a plugin tree by walking it one step at a time
 * from the tree's root. Each existing step is looked at without following links; a link is
 * resolved to its final target, which must lie under the root, and the walk goes on from that
 * target. TreeWayText and LeavesTree put the result into English.
 */
#include "update/tree_path.h"

#include <system_error>
#include <utility>

#include "platform/utf8_path.h"

namespace vostrel {

namespace fs = std::filesystem;

namespace {

// True when `path` (canonical) is `root` or lies under it.
bool Under(const fs::path& root, const fs::path& path) {
  // Compares whole path elements, not characters, so a root "/a/b" does not hold "/a/bc".
  auto it = path.begin();
  for (const fs::path& piece : root) {
    if (it == path.end() || *it != piece) return false;
    ++it;
  }
  return true;
}

}  // namespace

TreeWay RefusedWay(TreeWayFault fault, std::string path, std::string system) {
  TreeWay way;
  way.fault = fault;
  way.path = std::move(path);
  way.system = std::move(system);
  return way;
}

TreeWay CheckTreeWay(const fs::path& root, const fs::path& relative) {
  const TreeWay leadsOut = RefusedWay(TreeWayFault::LeadsOut);
  if (relative.has_root_path()) return leadsOut;
  fs::path at = root;
  for (const fs::path& piece : relative) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") return leadsOut;
    at /= piece;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(at, ec);
    if (status.type() == fs::file_type::not_found) return {};
    // With an error code, symlink_status reports none only when looking failed for a reason other
    // than absence, such as denied access.
    if (status.type() == fs::file_type::none) {
      return RefusedWay(TreeWayFault::CannotLookAt, Utf8FromPath(at), ec.message());
    }
    if (!fs::is_symlink(status)) continue;
    // The whole chain at once: canonical follows every link on its way.
    fs::path target = fs::canonical(at, ec);
    // canonical fails for a link to nothing or a loop of links.
    if (ec) return RefusedWay(TreeWayFault::LeadsNowhere);
    if (!Under(root, target)) return leadsOut;
    // Later steps are appended to the resolved target, so steps under a link are checked where the
    // link really leads.
    at = std::move(target);
  }
  return {};
}

std::string TreeWayText(const TreeWay& way) {
  switch (way.fault) {
    case TreeWayFault::None:
      return {};
    case TreeWayFault::LeadsOut:
      return "a symbolic link leads out of the plugin folder";
    case TreeWayFault::CannotLookAt:
      return "cannot look at " + way.path + ": " + way.system;
    case TreeWayFault::LeadsNowhere:
      return "a symbolic link leads nowhere";
    case TreeWayFault::NoTree:
      return "no plugin folder at " + way.path;
    case TreeWayFault::NotInTree:
      return "not in the plugin folder " + way.path;
  }
  // Reached only for a value outside the enumerators.
  return {};
}

std::string LeavesTree(const fs::path& root, const fs::path& relative) {
  return TreeWayText(CheckTreeWay(root, relative));
}

}  // namespace vostrel
