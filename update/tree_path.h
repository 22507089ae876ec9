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

#include <filesystem>
#include <string>

namespace vostrel {

// Why `relative` (a path under the tree folder `root`, which is canonical:
// no links, absolute) may not be used, or empty text when it may. ".." and an
// absolute `relative` are refused.
[[nodiscard]] std::string LeavesTree(const std::filesystem::path& root, const std::filesystem::path& relative);

}  // namespace vostrel
