// vostrel-cli update: the plugin tree brought up to date from the update server.

#include <charconv>
#include <string>

#include "cli/cli.h"
#include "cli/command_line.h"
#include "engine/plugin_file.h"
#include "platform/utf8_path.h"
#include "update/server_names.h"
#include "update/update_client.h"

namespace vostrel::cli {

namespace {

// The static_asserts below tie the numbers this text names to the constants they come from, so
// changing a limit stops the build until the text agrees.
constexpr std::string_view kUpdateHelp =
    "Usage: vostrel-cli update [--base-url URL] [--plugins DIR] [--parallel N]\n"
    "\n"
    "Fetches the update server's links.lst into the plugin tree and then every\n"
    "plugin file it names, printing one line per file stored. A file that fails\n"
    "keeps its old copy and is reported on stderr with its URL and the reason,\n"
    "and so is every other line of the list that is not fetched (empty lines\n"
    "aside): one not under the base URL, one without PHONE/REVISION/FILE after\n"
    "it, a name the tree may not hold, a way out of the tree through a symbolic\n"
    "link. Control characters in names are shown as \\xHH.\n"
    "\n"
    "Several files are fetched at once; each is printed once it is in place,\n"
    "and the failures follow in the list's order.\n"
    "\n"
    "One update of a plugin tree runs at a time: while another holds the tree,\n"
    "update says the tree is busy and does nothing (exit status 2).\n"
    "\n"
    "A server that keeps silent, or sends less than 1 KiB a second, for 30 s is\n"
    "given up; a plugin file larger than 256 MiB and a list larger than 64 MiB\n"
    "are refused.\n"
    "\n"
    "  --base-url URL  the server's base URL (default: the one built in, or the\n"
    "                  environment variable VOSTREL_UPDATE_BASE_URL)\n"
    "  --plugins DIR   the plugin tree (default: Plugins beside the program, or\n"
    "                  in the user's data folder once installed)\n"
    "  --parallel N    how many files are fetched at once, 1 to 32 (default 32)\n"
    "\n"
    "Exit status: 0 every file fetched, 1 some file failed or some line was not\n"
    "used, 2 usage error, the list could not be fetched or the tree is busy.\n";
static_assert(TransportLimits{}.stalledSeconds == 30 && TransportLimits{}.slowestBytesPerSecond == 1024 &&
                  TransportLimits{}.largestList == std::uint64_t{64} << 20,
              "the help names the limits");
static_assert(UpdateClient::kDefaultParallel == 32 && UpdateClient::kMostParallel == 32, "the help names the counts");
// The largest download is the largest plugin file the program reads.
static_assert(TransportLimits{}.largestFile == PluginFile::kLargestFile, "the limits agree");

constexpr Option kOptions[] = {
    {.name = "--base-url", .values = 1, .missing = "--base-url needs a URL", .nonEmpty = true},
    {.name = "--plugins", .values = 1, .missing = "--plugins needs a folder"},
    {.name = "--parallel", .values = 1, .missing = "--parallel needs a count"},
};

// The count of --parallel, or 0 when the text is not one from 1 to kMostParallel.
std::size_t ParallelCount(const std::string& text) {
  // from_chars takes only digits, with no sign or blanks, and the whole text must be used. So 8
  // and 08 give 8, while +8, -8, 8x, 33 and a number too large for size_t give 0. A typed 0 is
  // also returned as 0, which callers read as refused.
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return count <= UpdateClient::kMostParallel ? count : 0;
}

// Settings are resolved and checked before anything touches the network: folder, base URL,
// parallel count, then the absence of positional arguments, then the tree's existence. Any of
// these failing exits with 2.
int Update(const ParsedArgs& args, const Context& context) {
  Output& out = context.out;
  std::FILE* err = context.err;
  const std::filesystem::path root =
      args.has("--plugins") ? PathFromUtf8(args.values("--plugins").front()) : context.pluginsFolder;
  std::string baseUrl = DefaultBaseUrl();
  if (args.has("--base-url")) {
    baseUrl = args.values("--base-url").front();
    // The option is declared nonEmpty, so back() has a character. The slash lets names be
    // appended: a base ending in files becomes files/, and the list is fetched from
    // files/links.lst. The built-in default is used exactly as DefaultBaseUrl returns it.
    if (baseUrl.back() != '/') baseUrl.push_back('/');
  }
  std::size_t parallel = UpdateClient::kDefaultParallel;
  if (args.has("--parallel")) {
    const std::string& given = args.values("--parallel").front();
    parallel = ParallelCount(given);
    // The message names 32 outright; the static_assert on kMostParallel keeps that true.
    if (parallel == 0) return UsageError(err, "--parallel needs a count from 1 to 32, not " + Shown(given));
  }
  if (!args.positional.empty()) return UsageError(err, "unknown argument " + Shown(args.positional.front()));
  // PluginTreeExists is given err, and the command adds nothing more before exiting with 2.
  if (!PluginTreeExists(root, err)) return kUsageOrFileError;
  // Names, URLs and reasons all come from outside: every line is escaped.
  const auto report = [err](const std::string& text) { PrintLine(err, "vostrel-cli: " + Shown(text)); };

  UpdateClient client(baseUrl, root);
  client.setParallel(parallel);
  // Each file is flushed as soon as it is stored, so a reader of the pipe sees progress while
  // parallel fetches are still running.
  client.onFetched = [&](const std::string& file) {
    out.line(Shown(file));
    out.flush();
  };
  const UpdateSummary summary = client.fullUpdate();
  // Flushed before the reports, so on a shared terminal the stored files appear ahead of the
  // failures.
  out.flush();
  // A busy tree is checked first, and nothing else in the summary is reported then.
  if (summary.treeBusy) {
    report(TreeBusyText(Utf8FromPath(root)));
    return kUsageOrFileError;
  }
  if (!summary.listFetched) {
    // baseUrl ends in a slash by now, so this is the list's own URL.
    report(baseUrl + "links.lst: " + Describe(summary.list));
    return kUsageOrFileError;
  }
  for (const UpdateFailure& failure : summary.failures) {
    report(ShownUrl(failure.url) + ": " + UpdateFailureText(failure));
  }
  // Failures beyond those kept in summary.failures are only counted, and one line gives their
  // number.
  if (summary.failuresNotKept > 0) {
    report("and " + std::to_string(summary.failuresNotKept) + " more lines not fetched");
  }
  return summary.failures.empty() ? kDone : kNotAllDone;
}

}  // namespace

constinit const Command kUpdate{
    .name = "update",
    .synopsis = "  vostrel-cli update [--base-url URL] [--plugins DIR] [--parallel N]\n",
    .help = kUpdateHelp,
    .options = kOptions,
    .run = Update,
};

}  // namespace vostrel::cli
