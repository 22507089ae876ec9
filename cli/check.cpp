// vostrel-cli check: whether plugins fit a firmware image, nothing written.

#include <array>
#include <filesystem>
#include <optional>

#include "app/plugin_check.h"
#include "catalogue/plugin_catalogue.h"
#include "cli/cli.h"
#include "cli/command_line.h"
#include "platform/utf8_path.h"

namespace vostrel::cli {

namespace {

// Printed unchanged by the dispatcher when -h or --help comes before any wrong argument; the exit
// statuses it names are the kDone, kNotAllDone and kUsageOrFileError that Check returns.
constexpr std::string_view kCheckHelp =
    "Usage: vostrel-cli check FIRMWARE PLUGIN.vrx... [-v]\n"
    "       vostrel-cli check FIRMWARE --plugins DIR PHONE REVISION [-v]\n"
    "\n"
    "Tells, without writing anything, whether each plugin fits FIRMWARE: one\n"
    "line per plugin, its name and a verdict.\n"
    "\n"
    "  applies         patch would apply every change\n"
    "  applied         every change's ReplaceData is there already\n"
    "                  (patch --reverse would take every change off)\n"
    "  partly applied  each change either is there or would apply\n"
    "  conflicts       some change is neither: other bytes, an offset outside\n"
    "                  the image, or a change without keys\n"
    "  malformed       some change's data is malformed: patch writes none of it\n"
    "\n"
    "Each plugin is checked alone against FIRMWARE, its changes in the order\n"
    "patch takes them, each meeting the bytes the changes before it leave.\n"
    "\n"
    "  --plugins DIR PHONE REVISION  check every plugin of DIR/PHONE/REVISION\n"
    "  -v                            add, below a verdict other than applies or\n"
    "                                applied, the change behind it and its bytes\n"
    "\n"
    "Exit status: 0 every plugin applies or is applied, 1 otherwise (a\n"
    "revision without plugin files too), 2 usage or file error.\n";

// The plugin files of a revision folder, in the catalogue's order; nothing
// after a message on err when the folder is missing or cannot be listed.
std::optional<std::vector<std::string>> RevisionPlugins(const std::filesystem::path& root, const std::string& phone,
                                                        const std::string& revision, std::FILE* err) {
  std::error_code ec;
  const std::filesystem::path folder = AppendBackslashPath(root, "\\" + phone + "\\" + revision);
  if (!std::filesystem::is_directory(folder, ec)) {
    PrintLine(err, "vostrel-cli: no revision folder " + Shown(Utf8FromPath(folder)));
    return std::nullopt;
  }
  // The catalogue is driven as list drives it: doStart, then Revision with the phone, then
  // doSearPlug with the revision. The rows and folder problems of doSearPlug arrive through the
  // callbacks set just before it.
  PluginCatalogue catalogue(root);
  catalogue.doStart();
  catalogue.Revision("\\" + phone);
  std::vector<std::string> names;
  bool listed = true;
  // Only file names are collected while the folder is listed; they become paths afterwards through
  // Checked.
  catalogue.PlugssList = [&names](const PluginRow& row) { names.push_back(row.fileName); };
  catalogue.onUnreadableFolder = [&](const std::filesystem::path& unreadable, const std::string& reason) {
    PrintLine(err, "vostrel-cli: cannot list " + Shown(Utf8FromPath(unreadable)) + ": " + reason);
    listed = false;
  };
  catalogue.doSearPlug("\\" + revision);
  // A folder that cannot be listed refuses the whole revision rather than checking part of it.
  if (!listed) return std::nullopt;
  std::vector<std::string> paths;
  // The paths returned are exactly what CurPlugNm reports while each collected name is passed to
  // Checked, in the order the names were listed.
  catalogue.CurPlugNm = [&paths](const std::string& path) { paths.push_back(path); };
  for (const std::string& name : names) catalogue.Checked(name);
  return paths;
}

// -v is a switch. --plugins takes three values and, lacking once, may be repeated, with the last
// one winning.
constexpr Option kOptions[] = {
    {.name = "-v"},
    {.name = "--plugins", .values = 3, .missing = "--plugins needs a folder, a phone and a revision"},
};

int Check(const ParsedArgs& args, const Context& context) {
  Output& out = context.out;
  std::FILE* err = context.err;
  const std::vector<std::string>& positional = args.positional;
  std::optional<std::array<std::string, 3>> revision;  // DIR, PHONE, REVISION
  if (args.has("--plugins")) {
    const std::vector<std::string>& given = args.values("--plugins");
    // ParseArgs refuses --plugins followed by fewer than three arguments, so given always has
    // three entries here.
    revision = {given[0], given[1], given[2]};
  }
  const bool verbose = args.has("-v");
  if (positional.empty()) return UsageError(err, "check needs a firmware file");
  // positional.front() is the firmware and everything after it is a plugin file: check FW a.vrx
  // b.vrx gives names {a.vrx, b.vrx}.
  std::vector<std::string> names(positional.begin() + 1, positional.end());
  // Plugins of a revision are named by their file names.
  std::vector<std::string> shownAs;
  if (revision) {
    if (!names.empty()) return UsageError(err, "check takes plugin files or --plugins, not both");
    const auto paths = RevisionPlugins(PathFromUtf8((*revision)[0]), (*revision)[1], (*revision)[2], err);
    // RevisionPlugins has already printed why.
    if (!paths) return kUsageOrFileError;
    names = *paths;
    // shownAs[i] holds the escaped bare file name of names[i], so a revision's lines read a.vrx:
    // applies rather than showing the full path.
    for (const std::string& path : names) shownAs.push_back(Shown(Utf8FromPath(PathFromUtf8(path).filename())));
  }
  // With --plugins an empty revision passes here. It is reported only once the firmware has
  // loaded, so a bad firmware still gives status 2.
  if (names.empty() && !revision) return UsageError(err, "check needs at least one plugin");
  auto plugins = ReadPlugins(names, err);
  // A plugin file that cannot be read ends the run with status 2 before the firmware is opened.
  if (!plugins) return kUsageOrFileError;

  StderrBoxes boxes(err);
  Patcher patcher(boxes);
  patcher.log.keepEntries(false);
  patcher.openFirmware(PathFromUtf8(positional.front()));
  if (!patcher.firmwareLoaded()) return kUsageOrFileError;  // the error is already on stderr
  if (plugins->empty() && revision) {  // a revision folder without plugin files: nothing fits
    const auto& [root, phone, folder] = *revision;
    PrintLine(err, "vostrel-cli: no plugin files in " +
                       Shown(Utf8FromPath(AppendBackslashPath(PathFromUtf8(root), "\\" + phone + "\\" + folder))));
    return kNotAllDone;
  }

  // allFit survives only Applies and Applied: with the verdicts applies and partly applied, both
  // lines are printed and the exit status is 1.
  bool allFit = true;
  for (std::size_t i = 0; i < plugins->size(); ++i) {
    const ReadPlugin& plugin = (*plugins)[i];
    const PluginCheck check = CheckPlugin(patcher, plugin.path, plugin.file);
    allFit = allFit && (check.verdict == Verdict::Applies || check.verdict == Verdict::Applied);
    // Every plugin gets its line even after an earlier one fails, so there is one line per plugin.
    out.line((revision ? shownAs[i] : Shown(names[i])) + ": " + std::string(VerdictWords(check.verdict)));
    // check.change is printed only with -v, and only when the check named a change.
    if (verbose && check.change) out.line("  " + Shown(DescribeChange(*check.change)));
  }
  return allFit ? kDone : kNotAllDone;
}

}  // namespace

constinit const Command kCheck{
    .name = "check",
    .synopsis = "  vostrel-cli check FIRMWARE PLUGIN.vrx... [-v]\n"
                "  vostrel-cli check FIRMWARE --plugins DIR PHONE REVISION [-v]\n",
    .help = kCheckHelp,
    .options = kOptions,
    .run = Check,
};

}  // namespace vostrel::cli
