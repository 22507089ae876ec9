#pragma once
// The lines of the server's lists (links.lst, web.lst), Windows-1251 bytes.
// A line ends at CR; one LF right after the CR belongs to the line end. A
// bare LF is part of the line. A NUL byte ends the text. Text after the last
// line end is one more line when it is not empty.

#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

[[nodiscard]] std::vector<std::string> SplitListLines(std::string_view bytes);

// The lines joined the way the program writes lists: CR LF after every line.
[[nodiscard]] std::string JoinListLines(const std::vector<std::string>& lines);

}  // namespace vostrel
