// vostrel-cli patch: plugins applied to (or taken off) a copy of a firmware image.

#include <string>
#include <vector>

#include "app/patch_into_copy.h"
#include "app/patcher.h"
#include "cli/cli.h"
#include "cli/command_line.h"
#include "engine/plugin_file.h"
#include "platform/file_reader.h"
#include "platform/utf8_path.h"

namespace vostrel::cli {

namespace {

constexpr std::string_view kPatchHelp =
    "Usage: vostrel-cli patch FIRMWARE PLUGIN.vrx... [-o OUT] [--found] [--reverse]\n"
    "\n"
    "Loads FIRMWARE, applies the plugins in the order given and prints the\n"
    "message log: the load lines, one line per change and a summary per plugin.\n"
    "FIRMWARE itself is never written unless OUT names it, and OUT is not\n"
    "written when FIRMWARE changes while the plugins run. OUT may not be one\n"
    "of the plugins, by any name.\n"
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

constexpr Option kOptions[] = {
    {.name = "-o", .values = 1, .missing = "-o needs a file name", .nonEmpty = true, .once = true},
    {.name = "--found"},
    {.name = "--reverse"},
};

int Patch(const ParsedArgs& args, const Context& context) {
  Output& out = context.out;
  std::FILE* err = context.err;
  const std::vector<std::string>& positional = args.positional;
  const std::string output = args.has("-o") ? args.values("-o").front() : std::string();
  const bool found = args.has("--found");
  const bool reverse = args.has("--reverse");
  if (positional.size() < 2) return UsageError(err, "patch needs a firmware file and at least one plugin");
  // OUT may name FIRMWARE, to patch it in place, but never a plugin of the run.
  for (auto plugin = positional.begin() + 1; !output.empty() && plugin != positional.end(); ++plugin) {
    if (SameFile(PathFromUtf8(output), PathFromUtf8(*plugin))) {
      PrintLine(err, "vostrel-cli: -o " + Shown(output) + " is " + Shown(*plugin) + ": a plugin is never written over");
      return kUsageOrFileError;
    }
  }

  const std::filesystem::path firmware = PathFromUtf8(positional.front());
  StderrBoxes boxes(err);
  Patcher patcher(boxes);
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
  const PluginsReader readPlugins = [&names, err] { return ReadPlugins(names, err); };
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
  return patcher.tally().allApplied() ? kDone : kNotAllDone;
}

}  // namespace

constinit const Command kPatch{
    .name = "patch",
    .synopsis = "  vostrel-cli patch FIRMWARE PLUGIN.vrx... [-o OUT] [--found] [--reverse]\n",
    .help = kPatchHelp,
    .options = kOptions,
    .run = Patch,
};

}  // namespace vostrel::cli
