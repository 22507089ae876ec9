#pragma once
// The message log: the list of load messages and patch results.
//
// A line is added from one string: the part before the first no-break space
// (U+00A0) is the visible text, the rest is the hidden hex text, the bytes
// found at a change's offset when it was tried.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

struct LogEntry {
  std::string text;  // what the list shows (UTF-8)
  std::string hex;   // hidden hex text, often empty
};

class MessageLog {
 public:
  std::function<void(const LogEntry&)> onAppended;
  std::function<void()> onCleared;

  void append(std::string_view line);
  void clear();

  // Whether lines are kept after onAppended (the default). The window shows
  // them later; a terminal prints each one once and keeps none, which spares
  // a hundred thousand entries on a big plugin.
  void keepEntries(bool keep) noexcept { m_keep = keep; }

  [[nodiscard]] const std::vector<LogEntry>& entries() const noexcept { return m_entries; }
  [[nodiscard]] std::size_t size() const noexcept { return m_entries.size(); }

 private:
  std::vector<LogEntry> m_entries;
  LogEntry m_passing;  // the line being handed on when none are kept
  bool m_keep = true;
};

}  // namespace vostrel
