#pragma once
// Text from outside shown to a person: names and URLs from plugin files and
// the update server may hold control characters (ESC starts terminal
// commands, a tab would shift the columns, a line break would split a box's
// line). They are shown as \xHH, the C1 controls U+0080 to U+009F by their
// code too. Everything else stays. vostrel-cli and the windows show alike.

#include <string>
#include <string_view>

namespace vostrel {

void AppendShown(std::string& out, std::string_view text);
[[nodiscard]] std::string Shown(std::string_view text);

}  // namespace vostrel
