#pragma once
// The server's tree list (web.lst) as a tree. Lines as in list_lines.h; a
// line "(" exactly makes the item added last the parent of what follows, ")"
// exactly goes one level up (never above the top), any other line, the empty
// one included, is an item. Unbalanced brackets are no error.
//
// The tree is at most kDeepest levels deep: a "(" that would go deeper is
// passed over, and so is the ")" that closes it, so a hostile list of
// endless "(" costs time and memory in proportion to its length, never more
// (a real list has three levels: phone, revision, file).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

struct TreeItem {
  std::string text;  // UTF-8, ready to show
  std::vector<TreeItem> children;

  bool operator==(const TreeItem&) const = default;
};

inline constexpr std::size_t kDeepest = 32;

// The top-level items of the list `bytes` (Windows-1251).
[[nodiscard]] std::vector<TreeItem> BuildServerTree(std::string_view bytes);

// The lines of a tree in the form BuildServerTree reads (UTF-8 texts; the
// caller writes them as Windows-1251).
[[nodiscard]] std::vector<std::string> ServerTreeLines(const std::vector<TreeItem>& items);

}  // namespace vostrel
