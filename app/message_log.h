#pragma once
// The message log: the list of load messages and patch results.
//
// Every entry is a record: the visible text, the hidden hex text (the bytes
// found at a change's offset when it was tried) and, on a change's result
// line, what became of the change and its Offset text. Nothing is ever read
// back out of the visible text, so any character may appear in it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/change_outcome.h"

namespace vostrel {

struct LogEntry {
  std::string text;                    // what the list shows (UTF-8)
  std::string hex;                     // hidden hex text, often empty
  std::optional<ChangeResult> change;  // set on a change's result line only
  std::string offsetText;              // that change's Offset text (UTF-8)
};

class MessageLog {
 public:
  std::function<void(const LogEntry&)> onAppended;
  std::function<void()> onCleared;

  // Appends a line without hidden text.
  void append(std::string_view text);
  void append(const LogEntry& entry);
  void clear();

  // Whether lines are kept after onAppended (the default). The window shows
  // them later; a terminal prints each one once and keeps none, which spares
  // a hundred thousand entries on a big plugin.
  void keepEntries(bool keep) noexcept { m_keep = keep; }

  [[nodiscard]] const std::vector<LogEntry>& entries() const noexcept { return m_entries; }
  [[nodiscard]] std::size_t size() const noexcept { return m_entries.size(); }

 private:
  std::vector<LogEntry> m_entries;
  LogEntry m_plain;  // reused for lines without hidden text
  bool m_keep = true;
};

}  // namespace vostrel
