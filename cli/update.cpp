// vostrel-cli update: the plugin tree brought up to date from the update server.

#include <string>

#include "cli/cli.h"
#include "cli/command_line.h"
#include "engine/plugin_file.h"
#include "platform/utf8_path.h"
#include "text/cp1251.h"
#include "update/update_client.h"

namespace vostrel::cli {

namespace {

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

constexpr Option kOptions[] = {
    {.name = "--base-url", .values = 1, .missing = "--base-url needs a URL", .nonEmpty = true},
    {.name = "--plugins", .values = 1, .missing = "--plugins needs a folder"},
};

int Update(const ParsedArgs& args, const Context& context) {
  Output& out = context.out;
  std::FILE* err = context.err;
  const std::filesystem::path root =
      args.has("--plugins") ? PathFromUtf8(args.values("--plugins").front()) : context.pluginsFolder;
  std::string baseUrl = DefaultBaseUrl();
  if (args.has("--base-url")) {
    baseUrl = args.values("--base-url").front();
    if (baseUrl.back() != '/') baseUrl.push_back('/');
  }
  if (!args.positional.empty()) return UsageError(err, "unknown argument " + Shown(args.positional.front()));
  if (!PluginTreeExists(root, err)) return kUsageOrFileError;
  // Names, URLs and reasons all come from outside: every line is escaped.
  const auto report = [err](const std::string& text) { PrintLine(err, "vostrel-cli: " + Shown(text)); };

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

}  // namespace

constinit const Command kUpdate{
    .name = "update",
    .synopsis = "  vostrel-cli update [--base-url URL] [--plugins DIR]\n",
    .help = kUpdateHelp,
    .options = kOptions,
    .run = Update,
};

}  // namespace vostrel::cli
