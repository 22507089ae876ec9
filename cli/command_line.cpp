/*
 * Parses a command's arguments against its option table into positional arguments and per-option
 * values, stopping after a message at the first usage error. It also builds the overall usage text
 * from every command's synopsis.
 */
#include "cli/command_line.h"

#include <algorithm>

#include "platform/utf8_path.h"

namespace vostrel::cli {

std::optional<ParsedArgs> ParseArgs(const std::vector<std::string>& args, std::span<const Option> options,
                                    std::FILE* err) {
  ParsedArgs parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-" alone names standard input or a file, as any other argument.
    if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
      parsed.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Help returns at once without looking further, so --help --bogus prints help, while --bogus
    // --help is an unknown option.
    if (IsHelp(arg)) {
      parsed.help = true;
      return parsed;
    }
    const auto option = std::find_if(options.begin(), options.end(), [&arg](const Option& o) { return o.name == arg; });
    if (option == options.end()) {
      UsageError(err, "unknown option " + Shown(arg));
      return std::nullopt;
    }
    if (option->once && parsed.has(arg)) {
      UsageError(err, arg + " given twice");
      return std::nullopt;
    }
    // The count is of arguments left: for [--plugins a b], i is 0 and 3 - 0 - 1 = 2 is fewer than
    // 3, so the missing message is shown.
    if (args.size() - i - 1 < option->values || (option->nonEmpty && args[i + 1].empty())) {
      UsageError(err, option->missing);
      return std::nullopt;
    }
    // operator[] creates the entry even for a switch with no values, which is what has() tests; a
    // repeated option overwrites its earlier values.
    std::vector<std::string>& values = parsed.options[arg];
    values.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1),
                  args.begin() + static_cast<std::ptrdiff_t>(i + 1 + option->values));
    // The values are skipped, so one starting with '-' (as in --author -x) is not read as an
    // option.
    i += option->values;
  }
  return parsed;
}

std::string UsageText() {
  std::string text = "Usage:\n";
  for (const Command* command : Commands()) text += command->synopsis;
  text += "  vostrel-cli --help\n";
  return text;
}

bool PluginTreeExists(const std::filesystem::path& root, std::FILE* err) {
  std::error_code ec;
  if (std::filesystem::is_directory(root, ec)) return true;
  PrintLine(err, "vostrel-cli: no plugin folder at " + Shown(Utf8FromPath(root)));
  return false;
}

}  // namespace vostrel::cli
