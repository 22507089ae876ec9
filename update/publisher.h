#pragma once
// The server side of updates: from a Plugins tree (PHONE/REVISION/FILE), a
// folder that any static HTTP server can serve as the base URL.
//
// OUT_DIR receives links.lst (base URL + PHONE/REVISION/FILE per plugin file,
// names percent-encoded as UTF-8, CR LF, Windows-1251), web.lst (the tree with
// its bracket lines, Windows-1251) and a copy of every plugin file under its
// own name. Files outside PHONE/REVISION/ are left out; names the update
// client would refuse, files larger than it fetches and folders or files
// reached through a symbolic link that leads out of the tree (tree_path.h)
// are left out and reported.

#include <filesystem>
#include <string>
#include <vector>

namespace vostrel {

struct PublishSkip {
  std::string path;    // relative to the tree, UTF-8
  std::string reason;
};

struct PublishResult {
  std::vector<std::string> published;  // PHONE/REVISION/FILE, UTF-8, in list order
  std::vector<PublishSkip> skipped;
  std::string problem;  // a write failure that stopped the publishing; empty on success
};

// `baseUrl` gets a final '/' when it has none.
[[nodiscard]] PublishResult Publish(const std::filesystem::path& plugins, std::string baseUrl,
                                    const std::filesystem::path& out);

}  // namespace vostrel
