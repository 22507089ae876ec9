#include "update/publisher.h"

#include <algorithm>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_reader.h"
#include "text/cp1251.h"
#include "update/list_lines.h"
#include "update/server_names.h"
#include "update/server_tree.h"

namespace vostrel {

namespace fs = std::filesystem;

namespace {

// The entries of `folder` that are folders (or regular files), sorted by name.
std::vector<fs::path> Entries(const fs::path& folder, bool folders) {
  std::vector<fs::path> found;
  std::error_code ec;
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
  if (!fs::is_directory(plugins, ec)) {
    result.problem = "no plugin folder at " + plugins.string();
    return result;
  }

  std::vector<std::string> links;
  std::vector<TreeItem> tree;
  for (const fs::path& phone : Entries(plugins, true)) {
    const std::string phoneName = phone.filename().string();
    if (std::string reason = RefusedForPublishing(phoneName); !reason.empty()) {
      result.skipped.push_back({phoneName, reason});
      continue;
    }
    TreeItem phoneItem{phoneName, {}};
    for (const fs::path& revision : Entries(phone, true)) {
      const std::string revisionName = revision.filename().string();
      const std::string revisionPath = phoneName + "/" + revisionName;
      if (std::string reason = RefusedForPublishing(revisionName); !reason.empty()) {
        result.skipped.push_back({revisionPath, reason});
        continue;
      }
      TreeItem revisionItem{revisionName, {}};
      for (const fs::path& file : Entries(revision, false)) {
        const std::string fileName = file.filename().string();
        const std::string filePath = revisionPath + "/" + fileName;
        if (std::string reason = RefusedForPublishing(fileName); !reason.empty()) {
          result.skipped.push_back({filePath, reason});
          continue;
        }
        std::string bytes;
        if (ReadWholeFile(file, bytes) != ReadStatus::Read) {
          result.skipped.push_back({filePath, "cannot be read"});
          continue;
        }
        const fs::path copy = out / phoneName / revisionName / fileName;
        fs::create_directories(copy.parent_path(), ec);
        if (std::string problem = SaveWholeFile(copy, bytes); !problem.empty()) {
          result.problem = copy.string() + ": " + problem;
          return result;
        }
        links.push_back(baseUrl + PercentEncodeName(phoneName) + "/" + PercentEncodeName(revisionName) + "/" +
                        PercentEncodeName(fileName));
        revisionItem.children.push_back(TreeItem{fileName, {}});
        result.published.push_back(filePath);
      }
      phoneItem.children.push_back(std::move(revisionItem));
    }
    tree.push_back(std::move(phoneItem));
  }

  fs::create_directories(out, ec);
  for (const auto& [name, lines] : {std::pair{"links.lst", links}, std::pair{"web.lst", ServerTreeLines(tree)}}) {
    if (std::string problem = SaveWholeFile(out / name, Bytes1251(lines)); !problem.empty()) {
      result.problem = (out / name).string() + ": " + problem;
      return result;
    }
  }
  return result;
}

}  // namespace vostrel
