/*
 * Builds a publishable copy of a plugin folder laid out as phone, then revision, then file. Each
 * name is checked against what the client refuses and against leaving the tree, and each file is
 * read up to the client's size limit; anything refused is recorded in skipped with its reason.
 * Each accepted file is copied under `out`, and its percent-encoded link and its place in the tree
 * are collected. Once every file is copied, links.lst and web.lst are written in Windows-1251 with
 * CR LF line ends.
 */
#include "update/publisher.h"

#include <algorithm>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_reader.h"
#include "platform/utf8_path.h"
#include "text/cp1251.h"
#include "update/http_transport.h"
#include "update/list_lines.h"
#include "update/server_names.h"
#include "update/server_tree.h"
#include "update/tree_path.h"

namespace vostrel {

namespace fs = std::filesystem;

namespace {

// The entries of `folder` that are folders (or regular files), sorted by name.
std::vector<fs::path> Entries(const fs::path& folder, bool folders) {
  std::vector<fs::path> found;
  std::error_code ec;
  // An error while opening or stepping ends the walk with what was found so far; the sort makes
  // the links and tree lines follow name order.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (folders ? it->is_directory(ec) : it->is_regular_file(ec)) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Why a name may not be published: what the client refuses, and the two
// bracket lines of web.lst.
std::string RefusedForPublishing(const std::string& name) {
  if (name == "(" || name == ")") return "a bracket is a line of its own in web.lst";
  return RefusedName(name);
}

// Each line is converted from UTF-8 on its own, then joined with CR LF after every line.
std::string Bytes1251(const std::vector<std::string>& lines) {
  std::vector<std::string> converted;
  for (const std::string& line : lines) converted.push_back(Utf8ToCp1251(line));
  return JoinListLines(converted);
}

}  // namespace

PublishResult Publish(const fs::path& plugins, std::string baseUrl, const fs::path& out) {
  PublishResult result;
  if (baseUrl.empty() || baseUrl.back() != '/') baseUrl.push_back('/');
  std::error_code ec;
  const fs::path root = fs::canonical(plugins, ec);
  if (ec || !fs::is_directory(root, ec)) {
    result.problem = "no plugin folder at " + Utf8FromPath(plugins);
    return result;
  }
  // What the client would refuse, and every way out of the tree: a folder or
  // file whose link leads elsewhere is left out, never read.
  const auto refused = [&](const std::string& name, const std::string& relative) {
    if (std::string reason = RefusedForPublishing(name); !reason.empty()) return reason;
    // The name's own reason wins; otherwise the path relative to the canonical root is checked,
    // and an empty result means allowed.
    return LeavesTree(root, PathFromUtf8(relative));
  };

  std::vector<std::string> links;
  std::vector<TreeItem> tree;
  for (const fs::path& phone : Entries(root, true)) {
    const std::string phoneName = Utf8FromPath(phone.filename());
    // A refused phone folder skips everything inside it, and none of it appears in skipped.
    if (std::string reason = refused(phoneName, phoneName); !reason.empty()) {
      result.skipped.push_back({phoneName, reason});
      continue;
    }
    TreeItem phoneItem{phoneName, {}};
    for (const fs::path& revision : Entries(phone, true)) {
      const std::string revisionName = Utf8FromPath(revision.filename());
      const std::string revisionPath = phoneName + "/" + revisionName;
      if (std::string reason = refused(revisionName, revisionPath); !reason.empty()) {
        result.skipped.push_back({revisionPath, reason});
        continue;
      }
      TreeItem revisionItem{revisionName, {}};
      for (const fs::path& file : Entries(revision, false)) {
        const std::string fileName = Utf8FromPath(file.filename());
        const std::string filePath = revisionPath + "/" + fileName;
        if (std::string reason = refused(fileName, filePath); !reason.empty()) {
          result.skipped.push_back({filePath, reason});
          continue;
        }
        // No larger than the client fetches.
        std::string bytes;
        // This is the default TransportLimits largestFile, 256 MiB, so the skip reason reads
        // "larger than 256 MiB".
        constexpr std::uint64_t kLargest = TransportLimits{}.largestFile;
        if (const ReadStatus read = ReadWholeFile(file, bytes, kLargest); read != ReadStatus::Read) {
          result.skipped.push_back({filePath, read == ReadStatus::TooLarge
                                                  ? "larger than " + std::to_string(kLargest >> 20) + " MiB"
                                                  : std::string("cannot be read")});
          continue;
        }
        const fs::path copy = out / PathFromUtf8(phoneName) / PathFromUtf8(revisionName) / PathFromUtf8(fileName);
        fs::create_directories(copy.parent_path(), ec);
        // A failed copy ends publishing at once: files copied before stay in `out`, and neither
        // list is written.
        if (std::string problem = SaveWholeFile(copy, bytes); !problem.empty()) {
          result.problem = Utf8FromPath(copy) + ": " + problem;
          return result;
        }
        // Each name is encoded on its own, so only the joining slashes act as separators.
        links.push_back(baseUrl + PercentEncodeName(phoneName) + "/" + PercentEncodeName(revisionName) + "/" +
                        PercentEncodeName(fileName));
        revisionItem.children.push_back(TreeItem{fileName, {}});
        result.published.push_back(filePath);
      }
      // A revision whose files were all skipped still gets its tree entry, with no children.
      phoneItem.children.push_back(std::move(revisionItem));
    }
    tree.push_back(std::move(phoneItem));
  }

  fs::create_directories(out, ec);
  // links.lst is written before web.lst, and the first one that fails to save ends the result with
  // its problem.
  for (const auto& [name, lines] : {std::pair{"links.lst", links}, std::pair{"web.lst", ServerTreeLines(tree)}}) {
    if (std::string problem = SaveWholeFile(out / name, Bytes1251(lines)); !problem.empty()) {
      result.problem = Utf8FromPath(out / name) + ": " + problem;
      return result;
    }
  }
  return result;
}

}  // namespace vostrel
