#include "update/server_tree.h"

#include "text/cp1251.h"
#include "update/list_lines.h"

namespace vostrel {

namespace {

// The children of the item reached by `path` (indices from the top level).
std::vector<TreeItem>& ChildrenAt(std::vector<TreeItem>& top, const std::vector<std::size_t>& path) {
  std::vector<TreeItem>* level = &top;
  for (const std::size_t index : path) level = &(*level)[index].children;
  return *level;
}

void AppendLines(const std::vector<TreeItem>& items, std::vector<std::string>& lines) {
  for (const TreeItem& item : items) {
    lines.push_back(item.text);
    if (item.children.empty()) continue;
    lines.emplace_back("(");
    AppendLines(item.children, lines);
    lines.emplace_back(")");
  }
}

}  // namespace

std::vector<TreeItem> BuildServerTree(std::string_view bytes) {
  std::vector<TreeItem> top;
  // Paths, not pointers: adding an item may move its siblings. The item added
  // last may lie deeper than the current parent (after a ")"); "(" goes to it.
  std::vector<std::size_t> parent;
  std::vector<std::size_t> last;
  bool added = false;
  std::size_t passedOver = 0;  // "(" lines below kDeepest, not yet closed
  ListLineReader reader(bytes);
  for (std::string_view line; reader.next(line);) {
    if (line == "(") {
      if (!added) continue;
      if (last.size() >= kDeepest) {
        ++passedOver;
      } else {
        parent = last;
      }
    } else if (line == ")") {
      if (passedOver > 0) {
        --passedOver;
      } else if (!parent.empty()) {
        parent.pop_back();
      }
    } else {
      std::vector<TreeItem>& siblings = ChildrenAt(top, parent);
      siblings.push_back(TreeItem{Cp1251ToUtf8(line), {}});
      last = parent;
      last.push_back(siblings.size() - 1);
      added = true;
    }
  }
  return top;
}

std::vector<std::string> ServerTreeLines(const std::vector<TreeItem>& items) {
  std::vector<std::string> lines;
  AppendLines(items, lines);
  return lines;
}

}  // namespace vostrel
