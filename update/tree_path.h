#pragma once
// The one rule for reaching into a plugin tree from outside input: a path in
// the tree is used only when no symbolic link on its way leads out of it. The
// update client asks before it makes a folder or opens a file (the lists
// included); the publisher before it reads a folder or a file.
//
// A link is followed to the end of its chain (a link to a link) and must end
// inside the tree; a link that leads nowhere (to nothing, or round in a loop)
// is refused as well, since where it would lead is unknown. Links that stay
// inside are fine. What is not there yet passes: nothing on the way can be a
// link beyond it. The check and the later open are two steps: a tree that
// someone else changes in between is not guarded against.

#include <cstdint>
#include <filesystem>
#include <string>

namespace vostrel {

enum class TreeWayFault : std::uint8_t {
  None,
  LeadsOut,      // a symbolic link (or "..", or an absolute path) leads out of the tree
  CannotLookAt,  // a step of the way could not be looked at
  LeadsNowhere,  // a symbolic link leads to nothing, or round in a loop
  // Found by the update client before it asks CheckTreeWay:
  NoTree,        // the tree's folder is not there (path: the folder)
  NotInTree,     // a target outside the tree's folder (path: the folder)
};

// Whether a way into the tree may be used, as a value.
struct TreeWay {
  TreeWayFault fault = TreeWayFault::None;
  std::string path;    // CannotLookAt: the step; NoTree, NotInTree: the tree's folder (UTF-8)
  std::string system;  // CannotLookAt: the system's words

  [[nodiscard]] explicit operator bool() const noexcept { return fault != TreeWayFault::None; }
};

// A refused way: its fault, and the path it names (see TreeWay::path).
[[nodiscard]] TreeWay RefusedWay(TreeWayFault fault, std::string path = {}, std::string system = {});

// Whether `relative` (a path under the tree folder `root`, which is
// canonical: no links, absolute) may be used; a refusal when it may not.
// ".." and an absolute `relative` are refused.
[[nodiscard]] TreeWay CheckTreeWay(const std::filesystem::path& root, const std::filesystem::path& relative);

// A refusal in English ("a symbolic link leads out of the plugin folder");
// empty for none.
[[nodiscard]] std::string TreeWayText(const TreeWay& way);

// Why `relative` may not be used, in English, or empty text when it may.
[[nodiscard]] std::string LeavesTree(const std::filesystem::path& root, const std::filesystem::path& relative);

}  // namespace vostrel
