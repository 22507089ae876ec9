#include "update/update_client.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/file_reader.h"
#include "platform/utf8_path.h"
#include "text/ascii.h"
#include "update/list_lines.h"
#include "update/server_names.h"
#include "update/tree_path.h"

namespace vostrel {

namespace fs = std::filesystem;

namespace {

// Every occurrence of `base` removed, until none is left.
std::string WithoutBase(std::string text, const std::string& base) {
  if (base.empty()) return text;
  for (std::size_t at; (at = text.find(base)) != std::string::npos;) text.erase(at, base.size());
  return text;
}

UpdateFailure LineFailure(LineFault fault, std::string text = {}) {
  UpdateFailure failure;
  failure.fault = fault;
  failure.text = std::move(text);
  return failure;
}

// Why a line (its text after the base URL) names no plugin file, or nothing
// when it has the form PHONE/REVISION/FILE.
std::optional<UpdateFailure> NotAPluginFile(std::string_view relative) {
  if (relative == "links.lst" || relative == "web.lst") return LineFailure(LineFault::ServerList, std::string(relative));
  switch (std::count(relative.begin(), relative.end(), '/')) {
    case 0:
    case 1:
      return LineFailure(LineFault::NoPluginPath);
    case 2:
      return std::nullopt;
    default:
      return LineFailure(LineFault::TooManyFolders);
  }
}

UpdateFailure Refused(TreeWay way) {
  UpdateFailure failure = LineFailure(LineFault::RefusedWay);
  failure.way = std::move(way);
  return failure;
}

UpdateFailure NotFetched(DownloadResult result) {
  UpdateFailure failure = LineFailure(LineFault::NotFetched);
  failure.download = std::move(result);
  return failure;
}

UpdateFailure CannotWrite(std::string problem) {
  DownloadResult result;
  result.outcome = DownloadOutcome::WriteFailed;
  result.problem = std::move(problem);
  return NotFetched(std::move(result));
}

TreeWay NoPluginFolder(const fs::path& plugins) {
  return RefusedWay(TreeWayFault::NoTree, Utf8FromPath(plugins));
}

}  // namespace

std::string DefaultBaseUrl() {
  const char* set = std::getenv("VOSTREL_UPDATE_BASE_URL");
  if (set != nullptr && *set != '\0') return set;
  return VOSTREL_UPDATE_BASE_URL;
}

UpdateClient::UpdateClient(std::string baseUrl, fs::path pluginsFolder, TransportLimits limits)
    : m_baseUrl(std::move(baseUrl)), m_plugins(std::move(pluginsFolder)), m_limits(limits), m_transport(limits) {
  m_transport.whileWaiting = [this] {
    if (whileFetching) whileFetching();
  };
}

std::vector<std::string> UpdateClient::links() const { return SplitListLines(m_list); }

std::string UpdateFailureText(const UpdateFailure& failure) {
  switch (failure.fault) {
    case LineFault::NotUnderBase:
      return "not under the base URL " + failure.text;
    case LineFault::ServerList:
      return "the server's list " + failure.text + ", not a plugin file";
    case LineFault::NoPluginPath:
      return "no PHONE/REVISION/FILE after the base URL";
    case LineFault::TooManyFolders:
      return "more folders than phone and revision";
    case LineFault::RefusedName:
      return NameRefusalText(failure.name);
    case LineFault::RefusedWay:
      return TreeWayText(failure.way);
    case LineFault::FileInTheWay:
      return "a file stands where a folder is needed";
    case LineFault::CannotMakeFolder:
      return "cannot make the folder: " + failure.text;
    case LineFault::NotFetched:
      return Describe(failure.download);
    case LineFault::SameFile:
      return "an earlier line names the same file " + failure.text;
  }
  return {};
}

TreeWay UpdateClient::refusedTarget(const fs::path& target) const {
  std::error_code ec;
  const fs::path root = fs::canonical(m_plugins, ec);
  if (ec || !fs::is_directory(root, ec)) return NoPluginFolder(m_plugins);
  // The folder it goes in, with its links resolved, must be the tree or in
  // it; the file itself may be a link that stays inside.
  const fs::path folder = fs::weakly_canonical(fs::absolute(target, ec).parent_path(), ec);
  const fs::path relative = folder.lexically_relative(root);
  if (ec || target.filename().empty() || relative.empty() || *relative.begin() == "..") {
    return RefusedWay(TreeWayFault::NotInTree, Utf8FromPath(m_plugins));
  }
  return CheckTreeWay(root, relative / target.filename());
}

DownloadResult UpdateClient::download(const std::string& url, const fs::path& target) {
  if (TreeWay refused = refusedTarget(target)) {
    DownloadResult result;
    result.outcome = DownloadOutcome::WriteFailed;
    result.refused = std::move(refused);
    return result;
  }
  return m_transport.download(url, target, m_limits.largestList);
}

void UpdateClient::setParallel(std::size_t count) noexcept { m_parallel = std::clamp<std::size_t>(count, 1, kMostParallel); }

std::string TreeBusyText(const std::string& tree) {
  return "the plugin tree " + tree + " is busy: another update of it is running; try again once it has ended";
}

UpdateSummary UpdateClient::fullUpdate() {
  UpdateSummary summary;
  std::error_code ec;
  m_root = fs::canonical(m_plugins, ec);
  if (ec) m_root.clear();
  if (!m_root.empty()) {
    switch (m_lock.take(m_root)) {
      case TreeLock::Taken::Busy:
        summary.treeBusy = true;
        return summary;
      case TreeLock::Taken::Yes:
        removeLeftBehind();
        break;
      case TreeLock::Taken::Unguarded:
        // Without a lock the record may be a running update's: left as it is.
        break;
    }
  }

  const fs::path listFile = m_plugins / "links.lst";
  summary.list = download(m_baseUrl + "links.lst", listFile);
  summary.listFetched = summary.list.ok();
  if (!summary.listFetched) {
    m_lock.release();
    return summary;
  }

  std::string bytes;
  if (ReadWholeFile(listFile, bytes, m_limits.largestList) == ReadStatus::Read) m_list = std::move(bytes);

  m_inFlight.clear();
  m_targets.clear();
  m_fetched.clear();
  m_failures.clear();
  m_failuresNotKept = 0;
  std::vector<std::pair<std::size_t, std::string>> stored;  // line, name
  const std::size_t total = CountListLines(m_list);
  ListLineReader reader(m_list);
  std::size_t started = 0;  // lines read from the list
  bool go = tellProgress(started, total);
  for (;;) {
    bool changed = false;
    std::string_view line;
    while (go && m_inFlight.size() < m_parallel && reader.next(line)) {
      startLine(started++, line);
      changed = true;
    }
    if (m_inFlight.empty() && (!go || started == total)) {
      if (changed) (void)tellProgress(started, total);
      break;
    }
    if (changed && !tellProgress(started, total)) go = false;
    std::vector<FinishedDownload> finished = m_transport.run();
    for (FinishedDownload& one : finished) ended(one);
    if (!finished.empty() && !tellProgress(started, total)) go = false;
    if (whileFetching) whileFetching();
    if (m_fetched.size() >= kFilesPerFlush) putInPlace(stored);
  }
  putInPlace(stored);
  // No file is in flight or waits any more: a folder made for lines that all
  // failed is empty and goes again; one that holds anything stays.
  m_lock.release();
  summary.cancelled = started < total;

  const auto byLine = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::stable_sort(stored.begin(), stored.end(), byLine);
  for (auto& [line, name] : stored) summary.fetched.push_back(std::move(name));
  std::stable_sort(m_failures.begin(), m_failures.end(),
                   [](const Failure& a, const Failure& b) { return a.line < b.line; });
  if (m_failures.size() > UpdateSummary::kFailuresKept) {
    m_failuresNotKept += m_failures.size() - UpdateSummary::kFailuresKept;
    m_failures.resize(UpdateSummary::kFailuresKept);
  }
  for (Failure& failure : m_failures) summary.failures.push_back(std::move(failure.failure));
  summary.failuresNotKept = m_failuresNotKept;
  m_failures.clear();
  return summary;
}

bool UpdateClient::tellProgress(std::size_t started, std::size_t total) const {
  if (!onProgress) return true;
  UpdateProgress progress{started - m_inFlight.size(), total, {}};
  progress.inFlight.reserve(m_inFlight.size());
  for (const auto& [line, fetching] : m_inFlight) progress.inFlight.push_back(fetching.url);
  return onProgress(progress);
}

void UpdateClient::fail(std::size_t index, std::string_view url, UpdateFailure failure) {
  failure.url = std::string(url);
  m_failures.push_back({index, std::move(failure)});
  // Only the first kFailuresKept in list order are kept: those after them go
  // once twice as many have gathered (failures of files still in flight or
  // waiting to be put in place may still come before them).
  if (m_failures.size() < 2 * UpdateSummary::kFailuresKept) return;
  std::stable_sort(m_failures.begin(), m_failures.end(),
                   [](const Failure& a, const Failure& b) { return a.line < b.line; });
  m_failuresNotKept += m_failures.size() - UpdateSummary::kFailuresKept;
  m_failures.resize(UpdateSummary::kFailuresKept);
}

void UpdateClient::startLine(std::size_t index, std::string_view line) {
  if (TrimBlanks(line).empty()) return;  // an empty line is allowed, and says nothing
  const std::string url(line);
  if (url.rfind(m_baseUrl, 0) != 0) return fail(index, url, LineFailure(LineFault::NotUnderBase, m_baseUrl));
  const std::string relative = WithoutBase(url, m_baseUrl);
  if (std::optional<UpdateFailure> failure = NotAPluginFile(relative)) return fail(index, url, std::move(*failure));

  LocalNames local = DecodeServerPath(relative);
  if (local.refusal) {
    UpdateFailure failure = LineFailure(LineFault::RefusedName);
    failure.name = std::move(local.refusal);
    return fail(index, url, std::move(failure));
  }
  if (m_root.empty()) return fail(index, url, Refused(NoPluginFolder(m_plugins)));
  const fs::path phone = PathFromUtf8(local.names[0]);
  const fs::path revision = phone / PathFromUtf8(local.names[1]);
  const fs::path file = revision / PathFromUtf8(local.names[2]);
  // The whole way first, the folders included: nothing is made on a way out.
  if (TreeWay way = CheckTreeWay(m_root, file)) return fail(index, url, Refused(std::move(way)));
  std::string name = local.names[0] + "/" + local.names[1] + "/" + local.names[2];
  // Two transfers into one file would race to replace it.
  if (!m_targets.insert(name).second) return fail(index, url, LineFailure(LineFault::SameFile, std::move(name)));

  for (const fs::path& folder : {phone, revision}) {
    const fs::path path = m_root / folder;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
      if (!fs::is_directory(path, ec)) return fail(index, url, LineFailure(LineFault::FileInTheWay));
      continue;
    }
    if (const std::error_code error = m_lock.makeFolder(folder)) {
      return fail(index, url, LineFailure(LineFault::CannotMakeFolder, error.message()));
    }
  }

  auto saved = std::make_unique<AtomicFile>();
  if (std::string problem = saved->open(m_root / file); !problem.empty()) {
    return fail(index, url, CannotWrite(std::move(problem)));
  }
  Fetched& fetching = m_inFlight[index] = Fetched{index, url, std::move(saved), std::move(name)};
  m_transport.start(index, fetching.url, *fetching.file, m_limits.largestFile);
}

void UpdateClient::ended(FinishedDownload& finished) {
  const auto found = m_inFlight.find(finished.id);
  if (found == m_inFlight.end()) return;
  Fetched fetched = std::move(found->second);
  m_inFlight.erase(found);
  // A failed file's temporary copy goes with it.
  if (!finished.result.ok()) return fail(fetched.line, fetched.url, NotFetched(std::move(finished.result)));
  m_fetched.push_back(std::move(fetched));
}

void UpdateClient::putInPlace(std::vector<std::pair<std::size_t, std::string>>& stored) {
  if (m_fetched.empty()) return;
  std::sort(m_fetched.begin(), m_fetched.end(), [](const Fetched& a, const Fetched& b) { return a.line < b.line; });
  // The bytes of every file reach the disk before any of their names does,
  // so that a crash leaves each file old or new, never partly written.
  const std::string unflushed = FlushFileSystem(m_plugins);
  const Flush flush = unflushed.empty() ? Flush::ByCaller : Flush::Now;
  for (Fetched& fetched : m_fetched) {
    if (std::string problem = fetched.file->commit(flush); !problem.empty()) {
      fail(fetched.line, fetched.url, CannotWrite(std::move(problem)));
      continue;
    }
    stored.emplace_back(fetched.line, fetched.name);
    if (onFetched) onFetched(fetched.name);
  }
  m_fetched.clear();
  if (flush == Flush::ByCaller) (void)FlushFileSystem(m_plugins);
}

void UpdateClient::removeLeftBehind() {
  // The record is a file in the tree, not to be trusted: a way that leads out
  // of the tree is left alone. The deepest were made last.
  const std::vector<fs::path>& left = m_lock.leftBehind();
  for (auto folder = left.rbegin(); folder != left.rend(); ++folder) {
    if (!CheckTreeWay(m_root, *folder)) (void)m_lock.removeIfEmpty(*folder);
  }
}

}  // namespace vostrel
