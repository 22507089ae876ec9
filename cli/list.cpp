// vostrel-cli list: the plugin tree, one level at a time.

#include <string>
#include <utility>
#include <vector>

#include "catalogue/plugin_catalogue.h"
#include "cli/cli.h"
#include "cli/command_line.h"
#include "platform/utf8_path.h"

namespace vostrel::cli {

namespace {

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

// Not marked once, so a repeated --plugins keeps only its last folder.
constexpr Option kOptions[] = {
    {.name = "--plugins", .values = 1, .missing = "--plugins needs a folder"},
};

int List(const ParsedArgs& args, const Context& context) {
  Output& out = context.out;
  std::FILE* err = context.err;
  const std::vector<std::string>& positional = args.positional;
  // --plugins overrides the default tree that reaches the command through its Context.
  const std::filesystem::path root =
      args.has("--plugins") ? PathFromUtf8(args.values("--plugins").front()) : context.pluginsFolder;
  if (positional.size() > 2) return UsageError(err, "list takes at most a phone and a revision");
  // The tree is checked before any listing, so a wrong root gets one clear message.
  if (!PluginTreeExists(root, err)) return kUsageOrFileError;
  std::error_code ec;

  PluginCatalogue catalogue(root);
  // Only the level asked for reports a folder it cannot list; the levels above
  // are only passed through.
  bool unreadable = false;
  // Flushes the lines already listed first so they appear before the message; the flag turns the
  // eventual status into 2.
  const auto reportUnreadable = [&](const std::filesystem::path& folder, const std::string& reason) {
    out.flush();
    PrintLine(err, "vostrel-cli: cannot list " + Shown(Utf8FromPath(folder)) + ": " + reason);
    unreadable = true;
  };
  const auto listed = [&] { return unreadable ? kUsageOrFileError : kDone; };
  const auto printName = [&](const std::string& name) { out.line(Shown(name)); };
  // With no phone given, only the phone callback and the folder handler are set, so doStart prints
  // each phone folder.
  if (positional.empty()) {
    catalogue.phones = printName;
    catalogue.onUnreadableFolder = reportUnreadable;
    catalogue.doStart();
    return listed();
  }
  // With no callbacks set, doStart prints and reports nothing at this level.
  catalogue.doStart();
  // A missing phone is refused here with its own message rather than shown as an empty list.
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
  // Revision runs without onRevis or the folder handler, so the phone's revisions are passed
  // through without being printed.
  catalogue.Revision("\\" + positional[0]);
  if (!std::filesystem::is_directory(AppendBackslashPath(root, "\\" + positional[0] + "\\" + positional[1]), ec)) {
    PrintLine(err, "vostrel-cli: no revision folder " + Shown(positional[1]) + " for " + Shown(positional[0]));
    return kUsageOrFileError;
  }
  // A plugin that cannot be read is named on stderr instead of its row, whose
  // texts would say nothing true.
  bool skipRow = false;
  // std::exchange in the row callback tests and clears skipRow at once, so only the next row after
  // an unreadable plugin is dropped.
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
    // A row prints as a.vrx<TAB>desc<TAB>author<TAB>ported<TAB>details: a tab goes before every
    // field except the file name, and each field is escaped.
    for (const std::string* field : {&row.fileName, &row.description, &row.author, &row.ported, &row.details}) {
      if (field != &row.fileName) line += '\t';
      AppendShown(line, *field);
    }
    out.line(line);
  };
  catalogue.onUnreadableFolder = reportUnreadable;
  catalogue.doSearPlug("\\" + positional[1]);
  // The status is 0 only when no folder or plugin file was reported unreadable.
  return listed();
}

}  // namespace

constinit const Command kList{
    .name = "list",
    .synopsis = "  vostrel-cli list [--plugins DIR] [PHONE [REVISION]]\n",
    .help = kListHelp,
    .options = kOptions,
    .run = List,
};

}  // namespace vostrel::cli
