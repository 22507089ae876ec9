#include "cli/cli.h"

#include <string_view>

#include "app/patch_into_copy.h"
#include "app/patcher.h"
#include "catalogue/plugin_catalogue.h"
#include "text/ascii.h"
#include "text/cp1251.h"
#include "update/publisher.h"
#include "update/update_client.h"

namespace vostrel::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage:\n"
    "  vostrel-cli patch FIRMWARE PLUGIN.vrx... [-o OUT] [--found]\n"
    "  vostrel-cli list [--plugins DIR] [PHONE [REVISION]]\n"
    "  vostrel-cli update [--base-url URL] [--plugins DIR]\n"
    "  vostrel-cli publish PLUGINS_DIR BASE_URL OUT_DIR\n"
    "  vostrel-cli --help\n";

constexpr std::string_view kPatchHelp =
    "Usage: vostrel-cli patch FIRMWARE PLUGIN.vrx... [-o OUT] [--found]\n"
    "\n"
    "Loads FIRMWARE, applies the plugins in the order given and prints the\n"
    "message log: the load lines, one line per change and a summary per plugin.\n"
    "FIRMWARE itself is never written unless OUT names it.\n"
    "\n"
    "  -o OUT    write the patched image to OUT\n"
    "  --found   print after a tab the bytes found at each change's offset\n"
    "\n"
    "Exit status: 0 every change applied, 1 some change not applied,\n"
    "2 usage or file error.\n";

constexpr std::string_view kListHelp =
    "Usage: vostrel-cli list [--plugins DIR] [PHONE [REVISION]]\n"
    "\n"
    "Without PHONE lists the phone folders, with PHONE its revisions, with both\n"
    "one line per plugin file: file name, description, author, porter and\n"
    "details, separated by tabs.\n"
    "\n"
    "  --plugins DIR   the plugin tree (default: Plugins beside the program)\n";

constexpr std::string_view kUpdateHelp =
    "Usage: vostrel-cli update [--base-url URL] [--plugins DIR]\n"
    "\n"
    "Fetches the update server's links.lst into the plugin tree and then every\n"
    "plugin file it names, printing one line per file stored. A file that fails\n"
    "keeps its old copy and is reported on stderr with its URL and the reason.\n"
    "\n"
    "  --base-url URL  the server's base URL (default: the one built in, or the\n"
    "                  environment variable VOSTREL_UPDATE_BASE_URL)\n"
    "  --plugins DIR   the plugin tree (default: Plugins beside the program)\n"
    "\n"
    "Exit status: 0 every file fetched, 1 some file failed, 2 usage error or\n"
    "the list could not be fetched.\n";

constexpr std::string_view kPublishHelp =
    "Usage: vostrel-cli publish PLUGINS_DIR BASE_URL OUT_DIR\n"
    "\n"
    "Writes links.lst and web.lst for the plugin tree PLUGINS_DIR into OUT_DIR\n"
    "and copies its plugin files beside them, so that a static HTTP server can\n"
    "serve OUT_DIR as BASE_URL. Prints one line per file published; names the\n"
    "update client would refuse are left out and reported on stderr.\n"
    "\n"
    "Exit status: 0 every file published, 1 some file left out, 2 usage or\n"
    "file error.\n";

void Print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

void PrintLine(std::FILE* stream, std::string_view text) {
  Print(stream, text);
  std::fputc('\n', stream);
}

int UsageError(std::FILE* err, std::string_view message) {
  Print(err, "vostrel-cli: ");
  PrintLine(err, message);
  Print(err, kUsage);
  return kUsageOrFileError;
}

// Message boxes become messages on stderr.
class StderrBoxes final : public MessageBoxes {
 public:
  explicit StderrBoxes(std::FILE* err) : m_err(err) {}
  void showMessage(std::string_view text, std::string_view caption, BoxIcon icon) override {
    Print(m_err, "vostrel-cli: ");
    Print(m_err, icon == BoxIcon::Warning ? "warning: " : "error: ");
    Print(m_err, TrimBlanks(caption));
    Print(m_err, ":");
    while (!text.empty()) {
      const auto end = text.find('\n');
      Print(m_err, " ");
      Print(m_err, TrimBlanks(text.substr(0, end)));
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
    std::fputc('\n', m_err);
  }

 private:
  std::FILE* m_err;
};

bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

int Patch(const std::vector<std::string>& args, const std::filesystem::path& programFolder, std::FILE* out,
          std::FILE* err) {
  std::vector<std::string> positional;
  std::string output;
  bool found = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && IsHelp(arg)) {
      Print(out, kPatchHelp);
      return kAllApplied;
    } else if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--found") {
      found = true;
    } else if (!optionsEnded && arg == "-o") {
      if (i + 1 >= args.size()) return UsageError(err, "-o needs a file name");
      output = args[++i];
      if (output.empty()) return UsageError(err, "-o needs a file name");
    } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
      return UsageError(err, "unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() < 2) return UsageError(err, "patch needs a firmware file and at least one plugin");

  const std::filesystem::path firmware = positional.front();
  std::vector<std::string> plugins;
  for (std::size_t i = 1; i < positional.size(); ++i) {
    std::error_code ec;
    const std::filesystem::path plugin = positional[i];
    if (!std::filesystem::is_regular_file(plugin, ec)) {
      return UsageError(err, "no such plugin file: " + positional[i]);
    }
    // The log's header is built from the path; an absolute path always gives one.
    plugins.push_back(std::filesystem::absolute(plugin, ec).string());
  }

  StderrBoxes boxes(err);
  Patcher patcher(programFolder, boxes);
  patcher.log.keepEntries(false);
  std::string printed;  // one write per line, in a buffer kept for every line
  patcher.log.onAppended = [&](const LogEntry& entry) {
    printed.assign(entry.text);
    if (found && !entry.hex.empty()) {
      printed.push_back('\t');
      printed.append(entry.hex);
    }
    printed.push_back('\n');
    Print(out, printed);
  };

  patcher.log.clear();
  // The firmware is read only where the changes look; the output is its copy.
  const CopyRun run = PatchIntoCopy(patcher, firmware, plugins, output);
  if (!run.loaded) return kUsageOrFileError;  // the error is already on stderr

  if (!run.saveProblem.empty()) {
    std::fflush(out);
    PrintLine(err, "vostrel-cli: the patched image was not saved to " + output + ": " + run.saveProblem);
    return kUsageOrFileError;
  }
  return patcher.tally().allApplied() ? kAllApplied : kSomeNotApplied;
}

int List(const std::vector<std::string>& args, const std::filesystem::path& programFolder, std::FILE* out,
         std::FILE* err) {
  std::filesystem::path root = programFolder / "Plugins";
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsHelp(arg)) {
      Print(out, kListHelp);
      return kAllApplied;
    } else if (arg == "--plugins") {
      if (i + 1 >= args.size()) return UsageError(err, "--plugins needs a folder");
      root = args[++i];
    } else if (arg.size() > 1 && arg.front() == '-') {
      return UsageError(err, "unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() > 2) return UsageError(err, "list takes at most a phone and a revision");
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    PrintLine(err, "vostrel-cli: no plugin folder at " + root.string());
    return kUsageOrFileError;
  }

  PluginCatalogue catalogue(root);
  if (positional.empty()) {
    catalogue.phones = [&](const std::string& name) { PrintLine(out, name); };
    catalogue.doStart();
    return kAllApplied;
  }
  catalogue.doStart();
  if (!std::filesystem::is_directory(AppendBackslashPath(root, "\\" + positional[0]), ec)) {
    PrintLine(err, "vostrel-cli: no phone folder " + positional[0]);
    return kUsageOrFileError;
  }
  if (positional.size() == 1) {
    catalogue.onRevis = [&](const std::string& name) { PrintLine(out, name); };
    catalogue.Revision("\\" + positional[0]);
    return kAllApplied;
  }
  catalogue.Revision("\\" + positional[0]);
  if (!std::filesystem::is_directory(AppendBackslashPath(root, "\\" + positional[0] + "\\" + positional[1]), ec)) {
    PrintLine(err, "vostrel-cli: no revision folder " + positional[1] + " for " + positional[0]);
    return kUsageOrFileError;
  }
  catalogue.PlugssList = [&](const PluginRow& row) {
    PrintLine(out, row.fileName + '\t' + row.description + '\t' + row.author + '\t' + row.ported + '\t' + row.details);
  };
  catalogue.doSearPlug("\\" + positional[1]);
  return kAllApplied;
}

int Update(const std::vector<std::string>& args, const std::filesystem::path& programFolder, std::FILE* out,
           std::FILE* err) {
  std::filesystem::path root = programFolder / "Plugins";
  std::string baseUrl = DefaultBaseUrl();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsHelp(arg)) {
      Print(out, kUpdateHelp);
      return kAllApplied;
    } else if (arg == "--plugins") {
      if (i + 1 >= args.size()) return UsageError(err, "--plugins needs a folder");
      root = args[++i];
    } else if (arg == "--base-url") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return UsageError(err, "--base-url needs a URL");
      baseUrl = args[++i];
      if (baseUrl.back() != '/') baseUrl.push_back('/');
    } else {
      return UsageError(err, "unknown argument " + arg);
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    PrintLine(err, "vostrel-cli: no plugin folder at " + root.string());
    return kUsageOrFileError;
  }

  UpdateClient client(baseUrl, root);
  client.onFetched = [&](const std::string& file) {
    PrintLine(out, file);
    std::fflush(out);
  };
  const UpdateSummary summary = client.fullUpdate();
  std::fflush(out);
  if (!summary.listFetched) {
    PrintLine(err, "vostrel-cli: " + baseUrl + "links.lst: " + Describe(summary.list));
    return kUsageOrFileError;
  }
  for (const UpdateFailure& failure : summary.failures) {
    PrintLine(err, "vostrel-cli: " + Cp1251ToUtf8(failure.url) + ": " + failure.reason);
  }
  return summary.failures.empty() ? kAllApplied : kSomeNotApplied;
}

int Publish(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  for (const std::string& arg : args) {
    if (IsHelp(arg)) {
      Print(out, kPublishHelp);
      return kAllApplied;
    }
  }
  if (args.size() != 3) return UsageError(err, "publish needs a plugin folder, a base URL and an output folder");
  const PublishResult result = vostrel::Publish(args[0], args[1], args[2]);
  for (const std::string& file : result.published) PrintLine(out, file);
  std::fflush(out);
  for (const PublishSkip& skip : result.skipped) PrintLine(err, "vostrel-cli: left out " + skip.path + ": " + skip.reason);
  if (!result.problem.empty()) {
    PrintLine(err, "vostrel-cli: " + result.problem);
    return kUsageOrFileError;
  }
  return result.skipped.empty() ? kAllApplied : kSomeNotApplied;
}

}  // namespace

int Run(const std::vector<std::string>& args, const std::filesystem::path& programFolder, std::FILE* out,
        std::FILE* err) {
  if (args.empty()) return UsageError(err, "no command given");
  const std::string& command = args.front();
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (IsHelp(command)) {
    Print(out, "vostrel-cli applies firmware plugins (.vrx) from a terminal.\n\n");
    Print(out, kUsage);
    Print(out, "\nRun 'vostrel-cli COMMAND --help' for the details of a command.\n");
    return kAllApplied;
  }
  if (command == "patch") return Patch(rest, programFolder, out, err);
  if (command == "list") return List(rest, programFolder, out, err);
  if (command == "update") return Update(rest, programFolder, out, err);
  if (command == "publish") return Publish(rest, out, err);
  return UsageError(err, "unknown command " + command);
}

}  // namespace vostrel::cli
