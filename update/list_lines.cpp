/*
 * Splits list bytes into lines at each CR, where one LF right after the CR is part of the line
 * end, and joins lines back with CR LF after each one.
 */
#include "update/list_lines.h"

namespace vostrel {

bool ListLineReader::next(std::string_view& line) noexcept {
  if (m_rest.empty()) return false;
  const std::size_t end = m_rest.find('\r');
  line = m_rest.substr(0, end);
  // With no CR left, the rest is the last line; a text ending in CR stops at the empty check
  // instead, so "a\r" gives only "a".
  if (end == std::string_view::npos) {
    m_rest = {};
    return true;
  }
  m_rest.remove_prefix(end + 1);
  // Only one LF is dropped: "a\r\n\nb" gives "a", then "\nb".
  if (!m_rest.empty() && m_rest.front() == '\n') m_rest.remove_prefix(1);
  return true;
}

std::size_t CountListLines(std::string_view bytes) noexcept {
  ListLineReader reader(bytes);
  std::size_t count = 0;
  for (std::string_view line; reader.next(line);) ++count;
  return count;
}

std::vector<std::string> SplitListLines(std::string_view bytes) {
  ListLineReader reader(bytes);
  std::vector<std::string> lines;
  for (std::string_view line; reader.next(line);) lines.emplace_back(line);
  return lines;
}

std::string JoinListLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace vostrel
