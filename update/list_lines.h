#pragma once
// The lines of the server's lists (links.lst, web.lst), Windows-1251 bytes.
// A line ends at CR; one LF right after the CR belongs to the line end. A
// bare LF is part of the line. A NUL byte ends the text. Text after the last
// line end is one more line when it is not empty.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

// The lines one by one, as views into the bytes (which must outlive the
// reader): a list is walked without a copy of each line.
class ListLineReader {
 public:
  explicit ListLineReader(std::string_view bytes) noexcept : m_rest(bytes.substr(0, bytes.find('\0'))) {}

  // The next line into `line`; false after the last one.
  bool next(std::string_view& line) noexcept;

 private:
  std::string_view m_rest;
};

// How many lines the reader gives.
[[nodiscard]] std::size_t CountListLines(std::string_view bytes) noexcept;

[[nodiscard]] std::vector<std::string> SplitListLines(std::string_view bytes);

// The lines joined the way the program writes lists: CR LF after every line.
[[nodiscard]] std::string JoinListLines(const std::vector<std::string>& lines);

}  // namespace vostrel
