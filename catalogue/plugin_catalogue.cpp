/*
 * Lists the Plugins tree one level per call and reports what it finds through the callbacks,
 * keeping no list of its own. doStart stores the root and reports its folders as phones. Revision
 * joins a backslash-separated phone name onto that root, reports revision folders and counts plain
 * files. doSearPlug joins a revision name onto the stored phone folder, reads each .vrx file and
 * reports one row per file. Checked joins a file name onto the last revision folder, so each step
 * builds on the folder the previous one stored.
 */
#include "catalogue/plugin_catalogue.h"

#include <algorithm>
#include <vector>

#include "engine/plugin_file.h"
#include "platform/utf8_path.h"
#include "text/ascii.h"
#include "text/cp1251.h"
#include "text/plugin_keys.h"

namespace vostrel {

namespace {

// Letter case is ignored, so "A.VRX" matches; a file named just ".vrx" never gets here, since list
// drops names starting with '.'.
bool IsPluginName(std::string_view name) {
  return name.size() >= 4 && EqualsFolded(name.substr(name.size() - 4), ".vrx");
}

}  // namespace

// Empty parts are skipped: "\BenchPhone" splits into an empty part (skipped) and "BenchPhone",
// giving base/BenchPhone.
std::filesystem::path AppendBackslashPath(const std::filesystem::path& base, std::string_view relative) {
  std::filesystem::path result = base;
  while (!relative.empty()) {
    const auto slash = relative.find('\\');
    const std::string_view part = relative.substr(0, slash);
    if (!part.empty()) result /= PathFromUtf8(part);
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return result;
}

std::vector<PluginCatalogue::Entry> PluginCatalogue::list(const std::filesystem::path& folder) const {
  std::vector<Entry> entries;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // increment(ec) rather than ++ lets a failure part way end the loop with the entries read so far
  // kept.
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    Entry entry;
    entry.name = Utf8FromPath(it->path().filename());
    if (entry.name.empty() || entry.name.front() == '.') continue;
    std::error_code typeError;
    // A type query that fails leaves the entry as neither folder nor plain file, but it is still
    // returned.
    entry.folder = it->is_directory(typeError);
    entry.plainFile = !entry.folder && it->is_regular_file(typeError);
    entries.push_back(std::move(entry));
  }
  // A missing folder lists as empty without a word.
  const bool missing = ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
  // Only failures other than a missing folder are reported, and only when a handler is set.
  if (ec && !missing && onUnreadableFolder) onUnreadableFolder(folder, ec.message());
  // Sorted here so the reported order does not depend on the file system's order.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return LessFolded(a.name, b.name); });
  return entries;
}

PluginCatalogue::PluginCatalogue(std::filesystem::path pluginsFolder) : m_pluginsFolder(std::move(pluginsFolder)) {}

void PluginCatalogue::doStart() {
  m_root = m_pluginsFolder;
  for (const Entry& entry : list(m_root)) {
    if (entry.folder && phones) phones(entry.name);
  }
}

// Every plain file is counted, not only .vrx ones, and the count is reported even when it is zero.
void PluginCatalogue::Revision(std::string_view phone) {
  m_phoneFolder = AppendBackslashPath(m_root, phone);
  std::int64_t plainFiles = 0;
  for (const Entry& entry : list(m_phoneFolder)) {
    if (entry.folder) {
      if (onRevis) onRevis(entry.name);
    } else if (entry.plainFile) {
      ++plainFiles;
    }
  }
  if (onEndSearchRev) onEndSearchRev(plainFiles);
}

void PluginCatalogue::doSearPlug(std::string_view revision) {
  m_revisionFolder = AppendBackslashPath(m_phoneFolder, revision);
  for (const Entry& entry : list(m_revisionFolder)) {
    if (!entry.plainFile || !IsPluginName(entry.name)) continue;
    const std::filesystem::path path = m_revisionFolder / PathFromUtf8(entry.name);
    const PluginFile plugin(path);
    // The row is still reported after this, with empty texts.
    if (plugin.readStatus() != ReadStatus::Read && onUnreadablePlugin) onUnreadablePlugin(path, plugin.readStatus());
    const auto value = [&](const PluginKey& key, std::string shown) {
      AppendCp1251AsUtf8(shown, plugin.section().value(key.name));
      return shown;
    };
    // The information calls a key what the editor's label calls it.
    const auto labelled = [&](const PluginKey& key) { return value(key, std::string(key.label) + " "); };
    PluginRow row;
    row.fileName = entry.name;
    row.description = value(kInfoKey, {});
    row.author = labelled(kAuthorKey);
    row.ported = labelled(kPortedKey);
    row.details = labelled(kDescriptionKey);
    if (PlugssList) PlugssList(row);
  }
}

void PluginCatalogue::Checked(std::string_view fileName) {
  if (CurPlugNm) CurPlugNm(Utf8FromPath(m_revisionFolder / PathFromUtf8(fileName)));
}

}  // namespace vostrel
