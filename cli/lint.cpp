// vostrel-cli lint: what a plugin's author should know about the plugin.

#include "cli/cli.h"
#include "cli/command_line.h"
#include "engine/lint_words.h"

namespace vostrel::cli {

namespace {

constexpr std::string_view kLintHelp =
    "Usage: vostrel-cli lint PLUGIN.vrx...\n"
    "\n"
    "Prints one line per finding, FILE:LINE: what, for what a patch run\n"
    "ignores, refuses or guesses around: malformed change data, changes Multi\n"
    "counts without keys, keys beyond Multi, keys given twice (the first is\n"
    "read), unknown keys, changes without Offset or with it empty, an Offset\n"
    "with more than hex digits (what it reads as), SearchData that never\n"
    "matches, SearchData and ReplaceData of different lengths, changes that\n"
    "overlap, characters Windows-1251 cannot hold, a missing or second\n"
    "[Plugin] section. A plugin with nothing to say prints nothing.\n"
    "\n"
    "Exit status: 0 nothing found, 1 something found, 2 usage or file error.\n";

// Reads every plugin first, then prints each finding as NAME:LINE: text, escaped, for the files in
// the order given. Any finding makes the exit status 1.
int Lint(const ParsedArgs& args, const Context& context) {
  Output& out = context.out;
  std::FILE* err = context.err;
  const std::vector<std::string>& names = args.positional;
  if (names.empty()) return UsageError(err, "lint needs at least one plugin file");

  // Every file is read first: one that cannot be read stops before any line.
  std::vector<LargeString> texts;
  texts.reserve(names.size());
  for (const std::string& name : names) {
    auto bytes = ReadPluginBytes(name, err);
    if (!bytes) return kUsageOrFileError;
    texts.push_back(std::move(*bytes));
  }

  bool found = false;
  // line is reused across findings so its buffer is kept.
  std::string line;
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (const LintFinding& finding : LintPlugin(texts[i])) {
      found = true;
      line = Shown(names[i]) + ":";
      if (finding.line != 0) line += std::to_string(finding.line) + ":";
      line += " ";
      // The finding's text is escaped the same way as the file name.
      AppendShown(line, LintFindingText(finding));
      out.line(line);
    }
    texts[i] = LargeString();  // a big plugin's text is not kept longer than its turn
  }
  return found ? kNotAllDone : kDone;
}

}  // namespace

// No options are given, so any option other than -h or --help is an unknown option.
constinit const Command kLint{
    .name = "lint",
    .synopsis = "  vostrel-cli lint PLUGIN.vrx...\n",
    .help = kLintHelp,
    .run = Lint,
};

}  // namespace vostrel::cli
