#include "app/message_log.h"

#include "text/cp1251.h"

namespace vostrel {

namespace {

void Split(std::string_view line, LogEntry& entry) {
  const auto split = line.find(kNbsp);
  entry.text.assign(line.substr(0, split));
  if (split == std::string_view::npos) {
    entry.hex.clear();
  } else {
    entry.hex.assign(line.substr(split + kNbsp.size()));
  }
}

}  // namespace

void MessageLog::append(std::string_view line) {
  if (!m_keep) {
    Split(line, m_passing);  // reuses the strings' memory
    if (onAppended) onAppended(m_passing);
    return;
  }
  Split(line, m_entries.emplace_back());
  if (onAppended) onAppended(m_entries.back());
}

void MessageLog::clear() {
  m_entries.clear();
  if (onCleared) onCleared();
}

}  // namespace vostrel
