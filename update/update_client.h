#pragma once
// The full update: the server's links list (links.lst) and every plugin file
// it names, fetched into the Plugins tree.
//
//   UpdateClient client(DefaultBaseUrl(), pluginsFolder);
//   const UpdateSummary summary = client.fullUpdate();
//
// Each line of the list, with every occurrence of the base URL removed, is
// PHONE/REVISION/FILE. Its names are checked (server_names.h) before anything
// is made; then the phone and revision folders are created when missing and
// the line, unchanged, is fetched to PHONE/REVISION/FILE. A line with no '/'
// after the removal is ignored; PHONE/FILE makes only the phone folder. A line
// that fails is skipped and reported; the others go on. The Plugins folder
// itself is never created, and no folder or file is reached through a
// symbolic link that leads out of it.
//
// Files are put in place in groups, with one flush of the disk before and
// after each group instead of two per file; a file is announced (onFetched,
// UpdateSummary::fetched) once it is in place.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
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
  std::vector<UpdateFailure> failures;     // in list order
  bool cancelled = false;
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

  // One URL into one file (the web.lst fetch of the server list window).
  [[nodiscard]] DownloadResult download(const std::string& url, const std::filesystem::path& target);

  [[nodiscard]] const std::string& baseUrl() const noexcept { return m_baseUrl; }
  // The links list read by the last full update (kept when the file could not
  // be read).
  [[nodiscard]] const std::vector<std::string>& links() const noexcept { return m_links; }

 private:
  // A file fetched completely, waiting to be put in place.
  struct Fetched {
    std::size_t line = 0;
    std::unique_ptr<AtomicFile> file;
    std::string name;  // PHONE/REVISION/FILE, UTF-8
  };
  struct Failure {
    std::size_t line = 0;
    UpdateFailure failure;
  };

  void updateLine(std::size_t index);
  void putInPlace(UpdateSummary& summary);

  static constexpr std::size_t kFilesPerFlush = 64;

  std::string m_baseUrl;
  std::filesystem::path m_plugins;
  HttpTransport m_transport;
  std::vector<std::string> m_links;
  std::vector<Fetched> m_fetched;
  std::vector<Failure> m_failures;
};

}  // namespace vostrel
