#pragma once
// The full update: the server's links list (links.lst) and every plugin file
// it names, fetched into the Plugins tree.
//
//   UpdateClient client(DefaultBaseUrl(), pluginsFolder);
//   const UpdateSummary summary = client.fullUpdate();
//
// Each line of the list is the base URL followed by PHONE/REVISION/FILE. Its
// names are checked (server_names.h) and its way into the tree (tree_path.h)
// before anything is made; then the phone and revision folders are created
// when missing and the line, unchanged, is fetched to PHONE/REVISION/FILE. A
// folder made for a line is kept only when a file is put in place under it.
// An empty line (or one of blanks only) is skipped in silence; every other
// line that is not fetched is reported with its reason: one that does not
// start with the base URL, one with no PHONE/REVISION/FILE after it (the
// list itself, PHONE/FILE), refused names, a failed download, a file that an
// earlier line names already (spelled alike once decoded: a.vrx, a%2Evrx):
// each file is fetched once. The others go on. The Plugins folder itself is
// never created, and no folder or file, the lists included, is reached
// through a symbolic link that leads out of it.
//
// Several files are fetched at once (parallel(), kDefaultParallel unless
// set): a line is started when a transfer ends, in list order. Files are put
// in place in groups, with one flush of the disk before and after each group
// instead of two per file; within a group in list order. A file is announced
// (onFetched) once it is in place.
//
// One update of a tree at a time, in this process or another: a full update
// holds the tree's lock (platform/tree_lock.h) from before the list is
// fetched to its end, and one that finds the tree held does nothing and says
// so (treeBusy). The folders made for lines are recorded there; those that
// an update killed before its end left empty go with the next update.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/tree_lock.h"
#include "update/http_transport.h"
#include "update/server_names.h"
#include "update/tree_path.h"

namespace vostrel {

// The base URL built in (VOSTREL_UPDATE_BASE_URL at configure time), or the
// environment variable VOSTREL_UPDATE_BASE_URL when it is set and not empty.
[[nodiscard]] std::string DefaultBaseUrl();

// Why a line of the links list was not fetched.
enum class LineFault : std::uint8_t {
  NotUnderBase,      // the line does not start with the base URL (text: the base URL)
  ServerList,        // it names the server's own list (text: links.lst or web.lst)
  NoPluginPath,      // no PHONE/REVISION/FILE after the base URL
  TooManyFolders,    // more folders than phone and revision
  RefusedName,       // a name the tree may not hold (name)
  RefusedWay,        // no plugin folder, or a way out of it (way)
  FileInTheWay,      // a file stands where a folder is needed
  CannotMakeFolder,  // a folder could not be made (text: the system's words)
  NotFetched,        // the download failed, or its file could not be written (download)
  SameFile,          // an earlier line names the same file (text: PHONE/REVISION/FILE, UTF-8)
};

// A line not fetched, as a value: UpdateFailureText words it in English
// (vostrel-cli), UpdateFailureTextRu in Russian (update/words_ru.h).
struct UpdateFailure {
  std::string url;  // the line as the list gives it (Windows-1251 bytes)
  LineFault fault = LineFault::NotFetched;
  std::string text;          // see LineFault (UTF-8)
  NameRefusal name;          // RefusedName
  TreeWay way;               // RefusedWay
  DownloadResult download;   // NotFetched
};

// Why the line was not fetched, in English: "HTTP status 404".
[[nodiscard]] std::string UpdateFailureText(const UpdateFailure& failure);

// Why an update did nothing when another update held the tree, in English:
// "the plugin tree TREE is busy: ..." (TreeBusyTextRu in the windows' words).
[[nodiscard]] std::string TreeBusyText(const std::string& tree);

struct UpdateSummary {
  bool treeBusy = false;     // another update held the tree: nothing was done (listFetched false)
  bool listFetched = false;
  DownloadResult list;                     // the fetch of links.lst
  std::vector<std::string> fetched;        // PHONE/REVISION/FILE of each file stored, UTF-8, in list order
  std::vector<UpdateFailure> failures;     // in list order, the first kFailuresKept
  std::size_t failuresNotKept = 0;         // failures after those, counted only
  bool cancelled = false;                  // lines were left unstarted when asked to stop

  // A hostile list of millions of bad lines would otherwise cost memory
  // without end; nobody reads more than this many reasons.
  static constexpr std::size_t kFailuresKept = 1000;
};

struct UpdateProgress {
  std::size_t done = 0;               // lines handled so far: stored, failed or not used
  std::size_t total = 0;              // lines in the list
  std::vector<std::string> inFlight;  // the lines being fetched, in list order
};

class UpdateClient {
 public:
  UpdateClient(std::string baseUrl, std::filesystem::path pluginsFolder, TransportLimits limits = {});

  // Files fetched at once by default: enough to hide the round trips of a
  // server 100 ms away (2,000 files in under 10 s), few enough for a small
  // server to bear: 32 requests at a time for a few seconds, over connections
  // that an HTTP/1.1 server keeps for the whole update.
  static constexpr std::size_t kDefaultParallel = 32;
  static constexpr std::size_t kMostParallel = 32;
  // How many files are fetched at once, from 1 to kMostParallel (a count
  // outside is taken as the nearest end).
  void setParallel(std::size_t count) noexcept;
  [[nodiscard]] std::size_t parallel() const noexcept { return m_parallel; }

  // Called before the first line and after every change (lines started,
  // transfers ended). Returning false stops the update: no further line is
  // started, the files in flight are let finish, and every one that came
  // whole is put in place.
  std::function<bool(const UpdateProgress&)> onProgress;
  // Called after each file put in place, with its PHONE/REVISION/FILE.
  std::function<void(const std::string&)> onFetched;
  // Called again and again while files download (at least every
  // HttpTransport::kWaitMilliseconds).
  std::function<void()> whileFetching;

  // Fetches base URL + "links.lst" to Plugins/links.lst, then every file.
  // When the list cannot be fetched nothing else happens (listFetched false).
  [[nodiscard]] UpdateSummary fullUpdate();

  // One URL into one file in the plugin folder (the web.lst fetch of the
  // server list window), with a list's size limit. A target outside the
  // folder, or reached through a link that leads out of it, is refused
  // (WriteFailed) before anything is fetched.
  [[nodiscard]] DownloadResult download(const std::string& url, const std::filesystem::path& target);

  [[nodiscard]] const std::string& baseUrl() const noexcept { return m_baseUrl; }
  [[nodiscard]] const std::filesystem::path& pluginsFolder() const noexcept { return m_plugins; }
  // The lines of the links list read by the last full update (kept when the
  // file could not be read).
  [[nodiscard]] std::vector<std::string> links() const;

 private:
  // A file being fetched, or fetched completely and waiting to be put in place.
  struct Fetched {
    std::size_t line = 0;
    std::string url;
    std::unique_ptr<AtomicFile> file;
    std::string name;  // PHONE/REVISION/FILE, UTF-8
  };
  struct Failure {
    std::size_t line = 0;
    UpdateFailure failure;
  };

  // Checks a line and starts its transfer, or reports why not.
  void startLine(std::size_t index, std::string_view line);
  void ended(FinishedDownload& finished);
  void fail(std::size_t index, std::string_view url, UpdateFailure failure);
  // Answers onProgress with where the update stands.
  [[nodiscard]] bool tellProgress(std::size_t started, std::size_t total) const;
  void putInPlace(std::vector<std::pair<std::size_t, std::string>>& stored);
  // Removes the empty folders that an update ended by a kill made and left.
  void removeLeftBehind();
  // Why `target` may not be written; none when it may.
  [[nodiscard]] TreeWay refusedTarget(const std::filesystem::path& target) const;

  static constexpr std::size_t kFilesPerFlush = 64;

  std::string m_baseUrl;
  std::filesystem::path m_plugins;
  std::filesystem::path m_root;  // m_plugins with its links resolved, during a full update
  TransportLimits m_limits;
  HttpTransport m_transport;
  std::size_t m_parallel = kDefaultParallel;
  std::string m_list;  // the bytes of links.lst
  std::map<std::size_t, Fetched> m_inFlight;  // by line
  std::set<std::string> m_targets;  // PHONE/REVISION/FILE of every line started
  std::vector<Fetched> m_fetched;
  std::vector<Failure> m_failures;
  std::size_t m_failuresNotKept = 0;
  TreeLock m_lock;  // during a full update; the folders made for lines are made through it
};

}  // namespace vostrel
