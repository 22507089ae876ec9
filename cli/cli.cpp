#include "cli/cli.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/patch_into_copy.h"
#include "app/patcher.h"
#include "catalogue/plugin_catalogue.h"
#include "cli/commands.h"
#include "cli/terminal.h"
#include "engine/plugin_file.h"
#include "platform/utf8_path.h"
#include "text/ascii.h"
#include "text/cp1251.h"
#include "text/hex.h"
#ifdef VOSTREL_WITH_UPDATE
#include "update/publisher.h"
#include "update/update_client.h"
#endif

namespace vostrel::cli {

namespace {

constexpr std::string_view kPatchHelp =
    "Usage: vostrel-cli patch FIRMWARE PLUGIN.vrx... [-o OUT] [--found] [--reverse]\n"
    "\n"
    "Loads FIRMWARE, applies the plugins in the order given and prints the\n"
    "message log: the load lines, one line per change and a summary per plugin.\n"
    "FIRMWARE itself is never written unless OUT names it, and OUT is not\n"
    "written when FIRMWARE changes while the plugins run.\n"
    "\n"
    "  -o OUT     write the patched image to OUT\n"
    "  --found    print after a tab the bytes found at each change's offset\n"
    "  --reverse  take the plugins off instead, the last plugin and its last\n"
    "             change first: each change whose ReplaceData is found gets its\n"
    "             SearchData back, and bytes a patch grew the image by are cut\n"
    "\n"
    "A plugin that cannot be read, is larger than 256 MiB or has no [Plugin]\n"
    "section stops the run before anything is printed or written.\n"
    "\n"
    "Exit status: 0 every change applied, 1 some change not applied,\n"
    "2 usage or file error.\n";
static_assert(PluginFile::kLargestFile == std::uint64_t{256} << 20, "the help names the limit");

constexpr std::string_view kListHelp =
    "Usage: vostrel-cli list [--plugins DIR] [PHONE [REVISION]]\n"
    "\n"
    "Without PHONE lists the phone folders, with PHONE its revisions, with both\n"
    "one line per plugin file: file name, description, author, porter and\n"
    "details, separated by tabs (a plugin file that cannot be read is named on\n"
    "stderr instead). Control characters in names and texts are shown as \\xHH.\n"
    "\n"
    "  --plugins DIR   the plugin tree (default: Plugins beside the program, or\n"
    "                  in the user's data folder once installed)\n"
    "\n"
    "Exit status: 0 listed, 2 usage error, a folder that is missing or\n"
    "cannot be listed, or a plugin file that cannot be read.\n";

#ifdef VOSTREL_WITH_UPDATE
constexpr std::string_view kUpdateHelp =
    "Usage: vostrel-cli update [--base-url URL] [--plugins DIR]\n"
    "\n"
    "Fetches the update server's links.lst into the plugin tree and then every\n"
    "plugin file it names, printing one line per file stored. A file that fails\n"
    "keeps its old copy and is reported on stderr with its URL and the reason,\n"
    "and so is every other line of the list that is not fetched (empty lines\n"
    "aside): one not under the base URL, one without PHONE/REVISION/FILE after\n"
    "it, a name the tree may not hold, a way out of the tree through a symbolic\n"
    "link. Control characters in names are shown as \\xHH.\n"
    "\n"
    "A server that keeps silent, or sends less than 1 KiB a second, for 30 s is\n"
    "given up; a plugin file larger than 256 MiB and a list larger than 64 MiB\n"
    "are refused.\n"
    "\n"
    "  --base-url URL  the server's base URL (default: the one built in, or the\n"
    "                  environment variable VOSTREL_UPDATE_BASE_URL)\n"
    "  --plugins DIR   the plugin tree (default: Plugins beside the program, or\n"
    "                  in the user's data folder once installed)\n"
    "\n"
    "Exit status: 0 every file fetched, 1 some file failed or some line was not\n"
    "used, 2 usage error or the list could not be fetched.\n";
static_assert(TransportLimits{}.stalledSeconds == 30 && TransportLimits{}.slowestBytesPerSecond == 1024 &&
                  TransportLimits{}.largestList == std::uint64_t{64} << 20,
              "the help names the limits");
// The largest download is the largest plugin file the program reads.
static_assert(TransportLimits{}.largestFile == PluginFile::kLargestFile, "the limits agree");

constexpr std::string_view kPublishHelp =
    "Usage: vostrel-cli publish PLUGINS_DIR BASE_URL OUT_DIR\n"
    "\n"
    "Writes links.lst and web.lst for the plugin tree PLUGINS_DIR into OUT_DIR\n"
    "and copies its plugin files beside them, so that a static HTTP server can\n"
    "serve OUT_DIR as BASE_URL. Prints one line per file published. Left out and\n"
    "reported on stderr: names the update client would refuse, files larger than\n"
    "256 MiB, and folders and files reached through a symbolic link that leads\n"
    "out of PLUGINS_DIR (links that stay inside are followed). Control\n"
    "characters in names are shown as \\xHH.\n"
    "\n"
    "Exit status: 0 every file published, 1 some file left out, 2 usage or\n"
    "file error.\n";
#endif

int Patch(const std::vector<std::string>& args, const std::filesystem::path& programFolder, Output& out,
          std::FILE* err) {
  std::vector<std::string> positional;
  std::string output;
  bool found = false;
  bool reverse = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && IsHelp(arg)) {
      out.print(kPatchHelp);
      return kAllApplied;
    } else if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == "--found") {
      found = true;
    } else if (!optionsEnded && arg == "--reverse") {
      reverse = true;
    } else if (!optionsEnded && arg == "-o") {
      if (!output.empty()) return UsageError(err, "-o given twice");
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

  const std::filesystem::path firmware = PathFromUtf8(positional.front());
  StderrBoxes boxes(err);
  Patcher patcher(programFolder, boxes);
  patcher.log.keepEntries(false);
  std::string printed;  // one write per line, in a buffer kept for every line
  patcher.log.onAppended = [&](const LogEntry& entry) {
    printed.clear();
    AppendShown(printed, entry.text);
    if (found && !entry.hex.empty()) {
      printed.push_back('\t');
      printed.append(entry.hex);
    }
    printed.push_back('\n');
    out.print(printed);
  };

  // Every plugin is read before anything is printed or written: one that
  // cannot be used stops the run there, never half way.
  const std::vector<std::string> names(positional.begin() + 1, positional.end());
  const PluginsReader readPlugins = [&names, err]() -> std::optional<std::vector<ReadPlugin>> {
    auto plugins = ReadPlugins(names, err);
    if (!plugins) return std::nullopt;
    std::vector<ReadPlugin> read;
    read.reserve(plugins->size());
    for (NamedPlugin& plugin : *plugins) read.push_back({std::move(plugin.path), std::move(plugin.file)});
    return read;
  };
  patcher.log.clear();
  // The firmware is read only where the changes look; the output is its copy.
  const CopyRun run = PatchIntoCopy(patcher, firmware, readPlugins, reverse ? Direction::TakeOff : Direction::Apply,
                                    PathFromUtf8(output));
  if (!run.pluginsRead || !run.loaded) return kUsageOrFileError;  // the reason is already on stderr
  if (!run.saveProblem.empty()) {
    out.flush();
    PrintLine(err, "vostrel-cli: the patched image was not saved to " + Shown(output) + ": " + run.saveProblem);
    return kUsageOrFileError;
  }
  return patcher.tally().allApplied() ? kAllApplied : kSomeNotApplied;
}

int List(const std::vector<std::string>& args, const std::filesystem::path& programFolder, Output& out,
         std::FILE* err) {
  std::filesystem::path root = programFolder / "Plugins";
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsHelp(arg)) {
      out.print(kListHelp);
      return kAllApplied;
    } else if (arg == "--plugins") {
      if (i + 1 >= args.size()) return UsageError(err, "--plugins needs a folder");
      root = PathFromUtf8(args[++i]);
    } else if (arg.size() > 1 && arg.front() == '-') {
      return UsageError(err, "unknown option " + Shown(arg));
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() > 2) return UsageError(err, "list takes at most a phone and a revision");
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    PrintLine(err, "vostrel-cli: no plugin folder at " + Shown(Utf8FromPath(root)));
    return kUsageOrFileError;
  }

  PluginCatalogue catalogue(root);
  // Only the level asked for reports a folder it cannot list; the levels above
  // are only passed through.
  bool unreadable = false;
  const auto reportUnreadable = [&](const std::filesystem::path& folder, const std::string& reason) {
    out.flush();
    PrintLine(err, "vostrel-cli: cannot list " + Shown(Utf8FromPath(folder)) + ": " + reason);
    unreadable = true;
  };
  const auto listed = [&] { return unreadable ? kUsageOrFileError : kAllApplied; };
  const auto printName = [&](const std::string& name) { out.line(Shown(name)); };
  if (positional.empty()) {
    catalogue.phones = printName;
    catalogue.onUnreadableFolder = reportUnreadable;
    catalogue.doStart();
    return listed();
  }
  catalogue.doStart();
  if (!std::filesystem::is_directory(AppendBackslashPath(root, "\\" + positional[0]), ec)) {
    PrintLine(err, "vostrel-cli: no phone folder " + Shown(positional[0]));
    return kUsageOrFileError;
  }
  if (positional.size() == 1) {
    catalogue.onRevis = printName;
    catalogue.onUnreadableFolder = reportUnreadable;
    catalogue.Revision("\\" + positional[0]);
    return listed();
  }
  catalogue.Revision("\\" + positional[0]);
  if (!std::filesystem::is_directory(AppendBackslashPath(root, "\\" + positional[0] + "\\" + positional[1]), ec)) {
    PrintLine(err, "vostrel-cli: no revision folder " + Shown(positional[1]) + " for " + Shown(positional[0]));
    return kUsageOrFileError;
  }
  // A plugin that cannot be read is named on stderr instead of its row, whose
  // texts would say nothing true.
  bool skipRow = false;
  catalogue.onUnreadablePlugin = [&](const std::filesystem::path& file, ReadStatus why) {
    out.flush();
    PrintLine(err, "vostrel-cli: cannot read plugin file " + Shown(Utf8FromPath(file)) + ": " + ReadProblem(why));
    unreadable = true;
    skipRow = true;
  };
  std::string line;
  catalogue.PlugssList = [&](const PluginRow& row) {
    if (std::exchange(skipRow, false)) return;
    line.clear();
    for (const std::string* field : {&row.fileName, &row.description, &row.author, &row.ported, &row.details}) {
      if (field != &row.fileName) line += '\t';
      AppendShown(line, *field);
    }
    out.line(line);
  };
  catalogue.onUnreadableFolder = reportUnreadable;
  catalogue.doSearPlug("\\" + positional[1]);
  return listed();
}

#ifdef VOSTREL_WITH_UPDATE
int Update(const std::vector<std::string>& args, const std::filesystem::path& programFolder, Output& out,
           std::FILE* err) {
  std::filesystem::path root = programFolder / "Plugins";
  std::string baseUrl = DefaultBaseUrl();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (IsHelp(arg)) {
      out.print(kUpdateHelp);
      return kAllApplied;
    } else if (arg == "--plugins") {
      if (i + 1 >= args.size()) return UsageError(err, "--plugins needs a folder");
      root = PathFromUtf8(args[++i]);
    } else if (arg == "--base-url") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return UsageError(err, "--base-url needs a URL");
      baseUrl = args[++i];
      if (baseUrl.back() != '/') baseUrl.push_back('/');
    } else {
      return UsageError(err, "unknown argument " + Shown(arg));
    }
  }
  // Names, URLs and reasons all come from outside: every line is escaped.
  const auto report = [err](const std::string& text) { PrintLine(err, "vostrel-cli: " + Shown(text)); };
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) {
    report("no plugin folder at " + Utf8FromPath(root));
    return kUsageOrFileError;
  }

  UpdateClient client(baseUrl, root);
  client.onFetched = [&](const std::string& file) {
    out.line(Shown(file));
    out.flush();
  };
  const UpdateSummary summary = client.fullUpdate();
  out.flush();
  if (!summary.listFetched) {
    report(baseUrl + "links.lst: " + Describe(summary.list));
    return kUsageOrFileError;
  }
  for (const UpdateFailure& failure : summary.failures) report(Cp1251ToUtf8(failure.url) + ": " + failure.reason);
  if (summary.failuresNotKept > 0) {
    report("and " + std::to_string(summary.failuresNotKept) + " more lines not fetched");
  }
  return summary.failures.empty() ? kAllApplied : kSomeNotApplied;
}

int Publish(const std::vector<std::string>& args, Output& out, std::FILE* err) {
  for (const std::string& arg : args) {
    if (IsHelp(arg)) {
      out.print(kPublishHelp);
      return kAllApplied;
    }
  }
  if (args.size() != 3) return UsageError(err, "publish needs a plugin folder, a base URL and an output folder");
  const PublishResult result =
      vostrel::Publish(PathFromUtf8(args[0]), args[1], PathFromUtf8(args[2]));
  for (const std::string& file : result.published) out.line(Shown(file));
  out.flush();
  const auto report = [err](const std::string& text) { PrintLine(err, "vostrel-cli: " + Shown(text)); };
  for (const PublishSkip& skip : result.skipped) report("left out " + skip.path + ": " + skip.reason);
  if (!result.problem.empty()) {
    report(result.problem);
    return kUsageOrFileError;
  }
  return result.skipped.empty() ? kAllApplied : kSomeNotApplied;
}
#endif

int Dispatch(const std::vector<std::string>& args, const std::filesystem::path& programFolder, Output& out,
             std::FILE* err) {
  if (args.empty()) return UsageError(err, "no command given");
  const std::string& command = args.front();
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (IsHelp(command)) {
    out.print("vostrel-cli applies firmware plugins (.vrx) from a terminal.\n\n");
    out.print(kUsage);
    out.print("\nRun 'vostrel-cli COMMAND --help' for the details of a command.\n");
    return kAllApplied;
  }
  if (command == "patch") return Patch(rest, programFolder, out, err);
  if (command == "check") return Check(rest, programFolder, out, err);
  if (command == "lint") return Lint(rest, out, err);
  if (command == "list") return List(rest, programFolder, out, err);
#ifdef VOSTREL_WITH_UPDATE
  if (command == "update") return Update(rest, programFolder, out, err);
  if (command == "publish") return Publish(rest, out, err);
#else
  // The update client needs libcurl, which this build was made without.
  if (command == "update" || command == "publish") return UsageError(err, command + " is not part of this build");
#endif
  return UsageError(err, "unknown command " + Shown(command));
}

}  // namespace

int Run(const std::vector<std::string>& args, const std::filesystem::path& programFolder, std::FILE* out,
        std::FILE* err) {
  Output output(out);
  int status = kUsageOrFileError;
  // Whatever goes wrong ends in a message and exit status 2, never an abort
  // that loses the lines and the output file.
  try {
    status = Dispatch(args, programFolder, output, err);
  } catch (const std::bad_alloc&) {
    output.flush();
    PrintLine(err, "vostrel-cli: not enough memory");
    status = kUsageOrFileError;
  } catch (const std::exception& e) {
    output.flush();
    PrintLine(err, std::string("vostrel-cli: ") + e.what());
    status = kUsageOrFileError;
  }
  output.flush();
  if (output.error() != 0) {
    PrintLine(err, std::string("vostrel-cli: cannot write to standard output: ") + std::strerror(output.error()));
    return kUsageOrFileError;
  }
  return status;
}

}  // namespace vostrel::cli
