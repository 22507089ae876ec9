// vostrel-cli publish: a plugin tree made ready for a static HTTP server.

#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/command_line.h"
#include "platform/utf8_path.h"
#include "update/publisher.h"

namespace vostrel::cli {

namespace {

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

// Exactly three positional arguments are taken: folder, base URL and output folder. The base URL
// is passed on as typed. Published paths go to stdout first, then each skip and the problem, if
// any, to stderr.
int Publish(const ParsedArgs& parsed, const Context& context) {
  Output& out = context.out;
  std::FILE* err = context.err;
  const std::vector<std::string>& args = parsed.positional;
  if (args.size() != 3) return UsageError(err, "publish needs a plugin folder, a base URL and an output folder");
  const PublishResult result =
      vostrel::Publish(PathFromUtf8(args[0]), args[1], PathFromUtf8(args[2]));
  for (const std::string& file : result.published) out.line(Shown(file));
  // Flushed before any stderr line, so on a shared terminal the published list comes out ahead of
  // the reports.
  out.flush();
  // Paths and reasons come from the tree, so every reported line is escaped through Shown.
  const auto report = [err](const std::string& text) { PrintLine(err, "vostrel-cli: " + Shown(text)); };
  for (const PublishSkip& skip : result.skipped) report("left out " + skip.path + ": " + skip.reason);
  // A problem outweighs skips: the skips are still listed, but the exit status is 2, not 1.
  if (!result.problem.empty()) {
    report(result.problem);
    return kUsageOrFileError;
  }
  return result.skipped.empty() ? kDone : kNotAllDone;
}

}  // namespace

constinit const Command kPublish{
    .name = "publish",
    .synopsis = "  vostrel-cli publish PLUGINS_DIR BASE_URL OUT_DIR\n",
    .help = kPublishHelp,
    .run = Publish,
};

}  // namespace vostrel::cli
