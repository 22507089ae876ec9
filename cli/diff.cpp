// vostrel-cli diff: a plugin that turns one firmware image into another.

#include <charconv>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/command_line.h"
#include "editor/image_diff.h"
#include "platform/file_reader.h"
#include "platform/utf8_path.h"

namespace vostrel::cli {

namespace {

// Its numbers are tied to the library's constants by the static_asserts below, so changing a limit
// stops the build until the help text is changed too.
constexpr std::string_view kDiffHelp =
    "Usage: vostrel-cli diff ORIGINAL PATCHED [-o PLUGIN.vrx] [--gap N]\n"
    "                        [--author TEXT] [--description TEXT]\n"
    "\n"
    "Writes a plugin whose changes turn ORIGINAL into PATCHED: patch applies it\n"
    "to ORIGINAL to give PATCHED byte for byte, and patch --reverse takes it off\n"
    "PATCHED again. Each change is a run of differing bytes, SearchData holding\n"
    "ORIGINAL's bytes and ReplaceData PATCHED's; a change holds 1023 bytes at\n"
    "most, so a longer run makes several. Bytes past ORIGINAL's end go into a\n"
    "last change that starts inside ORIGINAL, with 00 in its SearchData, as a\n"
    "patch run reads them: PATCHED may be at most 1022 bytes longer. A plugin\n"
    "cannot shorten an image, so PATCHED may not be shorter.\n"
    "\n"
    "  -o PLUGIN.vrx       write the plugin there (through a temporary file\n"
    "                      that replaces it only when the plugin is complete),\n"
    "                      instead of to standard output\n"
    "  --gap N             runs with fewer than N equal bytes between them make\n"
    "                      one change (default 8)\n"
    "  --author TEXT       the plugin's Author\n"
    "  --description TEXT  the plugin's description (info, as the list shows)\n"
    "\n"
    "Nothing is written when the images are the same, cannot be read, are\n"
    "4 GiB or larger, when ORIGINAL is empty and PATCHED is not, or when the\n"
    "plugin would be larger than 256 MiB, the limit of a plugin file.\n"
    "\n"
    "Exit status: 0 plugin written, 1 the images are the same (no plugin),\n"
    "2 usage or file error.\n";
static_assert(ImageDiff::kLongestChange == 1023 && ImageDiff::kLongestGrowth == 1022, "the help names the limits");
static_assert(FirmwareImage::kLargestFile == 0xFFFFFFFF, "the help names the limit");
static_assert(PluginFile::kLargestFile == std::uint64_t{256} << 20, "the help names the limit");

// Every option may be given once. -o and --gap refuse an empty value, while --author and
// --description may be empty.
constexpr Option kOptions[] = {
    {.name = "-o", .values = 1, .missing = "-o needs a file name", .nonEmpty = true, .once = true},
    {.name = "--gap", .values = 1, .missing = "--gap needs a number of bytes", .nonEmpty = true, .once = true},
    {.name = "--author", .values = 1, .missing = "--author needs a text", .once = true},
    {.name = "--description", .values = 1, .missing = "--description needs a text", .once = true},
};

// What went wrong, in one line that names the image.
std::string Problem(const DiffResult& result, const std::string& original, const std::string& patched,
                    const std::string& output) {
  // result.file says which image the status concerns; statuses about one image name it, and the
  // others name both images or neither.
  const std::string& named = result.file == DiffFile::Original ? original : patched;
  switch (result.status) {
    case DiffStatus::Ok:
      return {};
    case DiffStatus::Identical:
      return original + " and " + patched + " are the same: no plugin written";
    case DiffStatus::NotOneLine:
      return "--author and --description must be one line each";
    case DiffStatus::CannotOpen:
      // A missing file with a system error code gets the system's message; any other read status
      // gets ReadProblem's wording.
      return "cannot read " + named + ": " +
             (result.read == ReadStatus::NotFound && result.error ? result.error.message() : ReadProblem(result.read));
    case DiffStatus::TooLarge:
      return named + " is 4 GiB or larger: no patch run loads an image that large";
    case DiffStatus::Empty:
      return original + " is empty: a plugin's changes start inside the image";
    case DiffStatus::Shorter:
      // The sizes come from result: an original of 100 bytes and a patched image of 90 give "(90
      // bytes, not 100)".
      return patched + " is shorter than " + original + " (" + std::to_string(result.patchedSize) + " bytes, not " +
             std::to_string(result.originalSize) + "): a plugin cannot shorten an image";
    case DiffStatus::GrowsTooFar:
      // For an original of 100 bytes and a patched image of 1200, this reads "is 1100 bytes
      // longer", over the 1022 bytes allowed.
      return patched + " is " + std::to_string(result.patchedSize - result.originalSize) + " bytes longer than " +
             original + ": a plugin grows an image by " + std::to_string(ImageDiff::kLongestGrowth) +
             " bytes at most (its last change starts inside the image)";
    case DiffStatus::PluginTooLarge:
      // kLargestFile >> 20 is 256, as the static_assert above fixes it.
      return "the plugin would be larger than " + std::to_string(PluginFile::kLargestFile >> 20) +
             " MiB, the limit of a plugin file: the images differ in too many bytes";
    case DiffStatus::ReadFailed:
      return "cannot read " + named + ": " + (result.error ? result.error.message() : "it became shorter");
    case DiffStatus::Changed:
      return named + " changed while it was read";
    case DiffStatus::TargetIsInput:
      return output + " is " + named + ": an image is never written over with the plugin";
    case DiffStatus::NotSaved:
      return "the plugin was not saved to " + output + ": " + result.saveProblem;
  }
  // Reached only for a status value outside the enumerators.
  return "no plugin written";
}

// The number N of --gap: decimal digits only.
std::optional<std::uint64_t> GapOf(const std::string& text) {
  std::uint64_t gap = 0;
  // from_chars takes no sign or leading space, and it reports a value past 2^64 - 1 as an error.
  // The end check rejects trailing text, so "8" gives 8 and "8k" gives nothing.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), gap);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return gap;
}

// Both images are named by position. The plugin goes either through WriteDiffPlugin to the -o file
// or piece by piece to standard output. The result's status picks the exit code: 0 for Ok, 1 for
// Identical, 2 for anything else.
int Diff(const ParsedArgs& args, const Context& context) {
  const std::vector<std::string>& positional = args.positional;
  std::FILE* err = context.err;
  if (positional.size() != 2) return UsageError(err, "diff needs an original and a patched firmware file");
  DiffOptions options;
  if (args.has("--gap")) {
    const auto gap = GapOf(args.values("--gap").front());
    if (!gap) return UsageError(err, "--gap needs a number of bytes, not " + Shown(args.values("--gap").front()));
    options.gap = *gap;
  }
  if (args.has("--author")) options.author = args.values("--author").front();
  if (args.has("--description")) options.description = args.values("--description").front();

  // An empty string means standard output; -o refuses an empty value, so this cannot be mistaken
  // for a file name.
  const std::string output = args.has("-o") ? args.values("-o").front() : std::string();
  const std::filesystem::path original = PathFromUtf8(positional[0]);
  const std::filesystem::path patched = PathFromUtf8(positional[1]);
  DiffResult result;
  if (!output.empty()) {
    result = WriteDiffPlugin(original, patched, options, PathFromUtf8(output));
  } else {
    ImageDiff diff(original, patched, options);
    // Pieces are printed as they come and the loop ends at the first empty one, so a failure
    // partway through leaves part of a plugin on standard output.
    for (std::string_view piece = diff.next(); !piece.empty(); piece = diff.next()) context.out.print(piece);
    result = diff.result();
  }
  if (result.status == DiffStatus::Ok) {
    if (!output.empty()) {
      // For example "1 change written to out.vrx" or "3 changes written to out.vrx".
      context.out.line(std::to_string(result.changes) + (result.changes == 1 ? " change" : " changes") +
                       " written to " + Shown(output));
    }
    return kDone;
  }
  // Printed pieces are flushed first so they come before the message on err.
  context.out.flush();
  std::string message = "vostrel-cli: " + Problem(result, Shown(positional[0]), Shown(positional[1]), Shown(output));
  // Without -o, pluginBytes above zero means the message follows printed output, and the message
  // marks that output as not a whole plugin.
  if (output.empty() && result.pluginBytes > 0) message += " (what was printed is not a whole plugin)";
  PrintLine(err, message);
  return result.status == DiffStatus::Identical ? kNotAllDone : kUsageOrFileError;
}

}  // namespace

constinit const Command kDiff{
    .name = "diff",
    .synopsis = "  vostrel-cli diff ORIGINAL PATCHED [-o PLUGIN.vrx] [--gap N] [--author TEXT] [--description TEXT]\n",
    .help = kDiffHelp,
    .options = kOptions,
    .run = Diff,
};

}  // namespace vostrel::cli
