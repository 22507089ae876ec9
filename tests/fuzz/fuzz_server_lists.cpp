// The update server's lists on arbitrary bytes: the line rules, the web.lst
// tree and the checks on names from links.lst.
//
// The input is read as a list (lines, tree) and as a relative path from a
// links list; what must hold is checked with a trap.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp1251.h"
#include "update/list_lines.h"
#include "update/server_names.h"
#include "update/server_tree.h"

namespace {

using namespace vostrel;

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

void CheckLines(std::string_view bytes) {
  const auto lines = SplitListLines(bytes);
  for (const std::string& line : lines) {
    Check(line.find('\r') == std::string::npos && line.find('\0') == std::string::npos);
  }
  // The reader that walks a list in place gives the same lines.
  ListLineReader reader(bytes);
  std::size_t count = 0;
  for (std::string_view line; reader.next(line); ++count) Check(count < lines.size() && line == lines[count]);
  Check(count == lines.size() && CountListLines(bytes) == count);
  // Written back with CR LF, the lines read back as themselves.
  Check(SplitListLines(JoinListLines(lines)) == lines);
}

std::size_t Depth(const std::vector<TreeItem>& items) {
  std::size_t deepest = 0;
  for (const TreeItem& item : items) deepest = std::max(deepest, 1 + Depth(item.children));
  return deepest;
}

void CheckTree(std::string_view bytes) {
  const auto tree = BuildServerTree(bytes);
  Check(Depth(tree) <= kDeepest);
  std::vector<std::string> lines;
  for (const std::string& line : ServerTreeLines(tree)) lines.push_back(Utf8ToCp1251(line));
  Check(BuildServerTree(JoinListLines(lines)) == tree);
}

void CheckPath(std::string_view relative) {
  const LocalNames local = DecodeServerPath(relative);
  if (local.refusal) return;
  for (const std::string& name : local.names) {
    Check(RefusedName(name).empty());
    // No control character, C0, DEL or C1 (U+0080..U+009F), and no blank at
    // either end, in a name that is taken.
    for (std::size_t i = 0; i < name.size(); ++i) {
      const auto byte = static_cast<unsigned char>(name[i]);
      Check(byte >= 0x20 && byte != 0x7F);
      Check(!(byte == 0xC2 && i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xE0) == 0x80));
    }
    Check(name.front() != ' ' && name.back() != ' ');
    Check(name != "." && name != ".." && name.find('/') == std::string::npos &&
          name.find('\\') == std::string::npos);
    // Encoded for a URL, a name decodes back to itself.
    const LocalNames again = DecodeServerPath(PercentEncodeName(name));
    Check(!again.refusal && again.names.size() == 1 && again.names[0] == name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckLines(bytes);
  CheckTree(bytes);
  CheckPath(bytes);
  return 0;
}
