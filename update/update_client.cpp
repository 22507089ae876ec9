#include "update/update_client.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/file_reader.h"
#include "update/list_lines.h"
#include "update/server_names.h"

namespace vostrel {

namespace fs = std::filesystem;

namespace {

// Every occurrence of `base` removed, until none is left.
std::string WithoutBase(std::string text, const std::string& base) {
  if (base.empty()) return text;
  for (std::size_t at; (at = text.find(base)) != std::string::npos;) text.erase(at, base.size());
  return text;
}

// True when `path`, with its links resolved, lies inside `root` (resolved).
bool Inside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto rootIt = root.begin();
  auto it = resolved.begin();
  for (; rootIt != root.end(); ++rootIt, ++it) {
    if (it == resolved.end() || *it != *rootIt) return false;
  }
  return true;
}

// Makes `folder` when missing; the problem, or empty text.
std::string MakeFolder(const fs::path& root, const fs::path& folder) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (fs::exists(status)) {
    if (!Inside(root, folder)) return "a symbolic link leads out of the plugin folder";
    if (!fs::is_directory(folder, ec)) return "a file stands where a folder is needed";
    return {};
  }
  if (!fs::create_directory(folder, ec) && ec) return "cannot make the folder: " + ec.message();
  return {};
}

std::string CannotWrite(std::string problem) {
  return Describe(DownloadResult{DownloadOutcome::WriteFailed, 0, std::move(problem), 0});
}

}  // namespace

std::string DefaultBaseUrl() {
  const char* set = std::getenv("VOSTREL_UPDATE_BASE_URL");
  if (set != nullptr && *set != '\0') return set;
  return VOSTREL_UPDATE_BASE_URL;
}

UpdateClient::UpdateClient(std::string baseUrl, fs::path pluginsFolder, TransportLimits limits)
    : m_baseUrl(std::move(baseUrl)), m_plugins(std::move(pluginsFolder)), m_transport(limits) {
  m_transport.whileWaiting = [this] {
    if (whileFetching) whileFetching();
  };
}

DownloadResult UpdateClient::download(const std::string& url, const fs::path& target) {
  return m_transport.download(url, target);
}

UpdateSummary UpdateClient::fullUpdate() {
  UpdateSummary summary;
  summary.list = m_transport.download(m_baseUrl + "links.lst", m_plugins / "links.lst");
  summary.listFetched = summary.list.ok();
  if (!summary.listFetched) return summary;

  std::string bytes;
  if (ReadWholeFile(m_plugins / "links.lst", bytes) == ReadStatus::Read) m_links = SplitListLines(bytes);

  m_fetched.clear();
  m_failures.clear();
  for (std::size_t i = 0; i < m_links.size(); ++i) {
    if (beforeLine && !beforeLine(UpdateProgress{i, m_links.size(), m_links[i]})) {
      summary.cancelled = true;
      break;
    }
    updateLine(i);
    if (m_fetched.size() == kFilesPerFlush) putInPlace(summary);
  }
  putInPlace(summary);

  std::stable_sort(m_failures.begin(), m_failures.end(),
                   [](const Failure& a, const Failure& b) { return a.line < b.line; });
  for (Failure& failure : m_failures) summary.failures.push_back(std::move(failure.failure));
  m_failures.clear();
  return summary;
}

void UpdateClient::updateLine(std::size_t index) {
  const std::string& line = m_links[index];
  const std::string relative = WithoutBase(line, m_baseUrl);
  if (relative.find('/') == std::string::npos) return;  // empty lines and the base URL itself
  const auto fail = [&](std::string reason) { m_failures.push_back({index, {line, std::move(reason)}}); };

  const LocalNames local = DecodeServerPath(relative);
  if (!local.problem.empty()) return fail(local.problem);
  if (local.names.size() > 3) return fail("more folders than phone and revision");

  std::error_code ec;
  if (!fs::is_directory(m_plugins, ec)) return fail("no plugin folder at " + m_plugins.string());
  const fs::path root = fs::canonical(m_plugins, ec);
  if (ec) return fail("no plugin folder at " + m_plugins.string());

  // PHONE/FILE makes the phone folder only; PHONE/REVISION/FILE both.
  fs::path target = root;
  for (std::size_t i = 0; i + 1 < local.names.size(); ++i) {
    target /= local.names[i];
    if (std::string problem = MakeFolder(root, target); !problem.empty()) return fail(problem);
  }
  if (local.names.size() < 3) return;

  target /= local.names[2];
  if (fs::exists(fs::symlink_status(target, ec)) && !Inside(root, target)) {
    return fail("a symbolic link leads out of the plugin folder");
  }
  auto file = std::make_unique<AtomicFile>();
  if (std::string problem = file->open(target); !problem.empty()) {
    return fail(CannotWrite(std::move(problem)));
  }
  const DownloadResult result = m_transport.download(line, *file);
  if (!result.ok()) return fail(Describe(result));
  m_fetched.push_back({index, std::move(file), local.names[0] + "/" + local.names[1] + "/" + local.names[2]});
}

void UpdateClient::putInPlace(UpdateSummary& summary) {
  if (m_fetched.empty()) return;
  // The bytes of every file reach the disk before any of their names does, so
  // that a crash leaves each file old or new, never partly written.
  const std::string unflushed = FlushFileSystem(m_plugins);
  const Flush flush = unflushed.empty() ? Flush::ByCaller : Flush::Now;
  for (Fetched& fetched : m_fetched) {
    if (std::string problem = fetched.file->commit(flush); !problem.empty()) {
      m_failures.push_back({fetched.line, {m_links[fetched.line], CannotWrite(std::move(problem))}});
      continue;
    }
    summary.fetched.push_back(fetched.name);
    if (onFetched) onFetched(fetched.name);
  }
  m_fetched.clear();
  if (flush == Flush::ByCaller) (void)FlushFileSystem(m_plugins);
}

}  // namespace vostrel
