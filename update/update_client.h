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
// list itself, PHONE/FILE), refused names, a failed download. The others go
// on. The Plugins folder itself is never created, and no folder or file, the
// lists included, is reached through a symbolic link that leads out of it.
//
// Files are put in place in groups, with one flush of the disk before and
// after each group instead of two per file; a file is announced (onFetched,
// UpdateSummary::fetched) once it is in place.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"
#include "update/http_transport.h"

namespace vostrel {

// The base URL built in (VOSTREL_UPDATE_BASE_URL at configure time), or the
// environment variable VOSTREL_UPDATE_BASE_URL when it is set and not empty.
[[nodiscard]] std::string DefaultBaseUrl();

struct UpdateFailure {
  std::string url;     // the line as the list gives it (Windows-1251 bytes)
  std::string reason;  // in words, UTF-8
};

struct UpdateSummary {
  bool listFetched = false;
  DownloadResult list;                     // the fetch of links.lst
  std::vector<std::string> fetched;        // PHONE/REVISION/FILE of each file stored, UTF-8
  std::vector<UpdateFailure> failures;     // in list order, the first kFailuresKept
  std::size_t failuresNotKept = 0;         // failures after those, counted only
  bool cancelled = false;

  // A hostile list of millions of bad lines would otherwise cost memory
  // without end; nobody reads more than this many reasons.
  static constexpr std::size_t kFailuresKept = 1000;
};

struct UpdateProgress {
  std::size_t done = 0;   // lines handled so far
  std::size_t total = 0;  // lines in the list
  std::string url;        // the line about to be handled
};

class UpdateClient {
 public:
  UpdateClient(std::string baseUrl, std::filesystem::path pluginsFolder, TransportLimits limits = {});

  // Called before each line; returning false stops the update there (every
  // file stored so far is complete).
  std::function<bool(const UpdateProgress&)> beforeLine;
  // Called after each file put in place, with its PHONE/REVISION/FILE.
  std::function<void(const std::string&)> onFetched;
  // Called again and again while a file downloads (HttpTransport::whileWaiting).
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
  // The lines of the links list read by the last full update (kept when the
  // file could not be read).
  [[nodiscard]] std::vector<std::string> links() const;

 private:
  // A file fetched completely, waiting to be put in place.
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

  void updateLine(std::size_t index, std::string_view line);
  void fail(std::size_t index, std::string_view url, std::string reason);
  void putInPlace(UpdateSummary& summary);
  // Why `target` may not be written, or empty text.
  [[nodiscard]] std::string refusedTarget(const std::filesystem::path& target) const;

  static constexpr std::size_t kFilesPerFlush = 64;

  std::string m_baseUrl;
  std::filesystem::path m_plugins;
  std::filesystem::path m_root;  // m_plugins with its links resolved, during a full update
  TransportLimits m_limits;
  HttpTransport m_transport;
  std::string m_list;  // the bytes of links.lst
  std::vector<Fetched> m_fetched;
  std::vector<Failure> m_failures;
  std::size_t m_failuresNotKept = 0;
  std::vector<std::filesystem::path> m_madeFolders;  // in the order made, until their files are in place
};

}  // namespace vostrel
