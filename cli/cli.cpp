/*
 * Routes a command line to the command its first word names, parsing the rest against that
 * command's options, or prints the overall usage for a help word. Run wraps the routing so any
 * exception becomes a message and status 2. It then flushes standard output and turns a failed
 * write into status 2 as well, whatever the command returned.
 */
#include "cli/cli.h"

#include <array>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "cli/command_line.h"
#include "cli/terminal.h"

namespace vostrel::cli {

namespace {

// Every command, in the order of the usage text.
constexpr std::array<const Command*, 7> kCommands = {&kPatch, &kCheck, &kLint, &kDiff, &kList, &kUpdate, &kPublish};

int Dispatch(const std::vector<std::string>& args, const Context& context) {
  if (args.empty()) return UsageError(context.err, "no command given");
  const std::string& name = args.front();
  // Help is recognised here only as the first word; after a command name, ParseArgs handles it.
  if (IsHelp(name)) {
    context.out.print("vostrel-cli applies firmware plugins (.vrx) from a terminal.\n\n");
    context.out.print(UsageText());
    context.out.print("\nRun 'vostrel-cli COMMAND --help' for the details of a command.\n");
    return kDone;
  }
  for (const Command* command : kCommands) {
    if (command->name != name) continue;
    // A command built without its run function is found but refused, with a message unlike the one
    // for an unknown name.
    if (command->run == nullptr) return UsageError(context.err, name + " is not part of this build");
    const auto parsed = ParseArgs({args.begin() + 1, args.end()}, command->options, context.err);
    if (!parsed) return kUsageOrFileError;
    if (parsed->help) {
      context.out.print(command->help);
      return kDone;
    }
    return command->run(*parsed, context);
  }
  return UsageError(context.err, "unknown command " + Shown(name));
}

}  // namespace

std::span<const Command* const> Commands() { return kCommands; }

int Run(const std::vector<std::string>& args, const std::filesystem::path& pluginsFolder, std::FILE* out,
        std::FILE* err) {
  Output output(out);
  int status = kUsageOrFileError;
  // Whatever goes wrong ends in a message and exit status 2, never an abort
  // that loses the lines and the output file.
  try {
    status = Dispatch(args, Context{pluginsFolder, output, err});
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
  // Checked after the last flush, so a check that printed every line and returned 0 still exits 2
  // when the write to standard output failed.
  if (output.error() != 0) {
    PrintLine(err, std::string("vostrel-cli: cannot write to standard output: ") + std::strerror(output.error()));
    return kUsageOrFileError;
  }
  return status;
}

}  // namespace vostrel::cli
