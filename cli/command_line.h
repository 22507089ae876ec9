#pragma once
// The one option parser of vostrel-cli's commands and the table that names
// them. Every command reads its command line alike: options before, between
// and after the other arguments, "--" ends the options, -h and --help print
// the command's help, an unknown option is a usage error shown escaped.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/terminal.h"

namespace vostrel::cli {

struct Option {
  std::string_view name;       // "-o", "--plugins"
  std::size_t values = 0;      // how many arguments follow it
  std::string_view missing{};  // the usage message when they do not
  bool nonEmpty = false;       // an empty first value counts as missing
  bool once = false;           // given twice is a usage error
};

struct ParsedArgs {
  bool help = false;  // -h or --help came before anything wrong
  std::vector<std::string> positional;
  // The values of each option given (none for a switch); the last one given wins.
  std::map<std::string, std::vector<std::string>, std::less<>> options;

  [[nodiscard]] bool has(std::string_view name) const { return options.find(name) != options.end(); }
  [[nodiscard]] const std::vector<std::string>& values(std::string_view name) const {
    return options.find(name)->second;
  }
};

// Nothing, after a usage error on err, when the command line does not fit `options`.
[[nodiscard]] std::optional<ParsedArgs> ParseArgs(const std::vector<std::string>& args,
                                                  std::span<const Option> options, std::FILE* err);

// What every command is given besides its command line.
struct Context {
  std::filesystem::path pluginsFolder;  // the default plugin tree
  Output& out;
  std::FILE* err;
};

struct Command {
  std::string_view name;
  std::string_view synopsis{};  // its lines of the overall usage text
  std::string_view help{};      // what --help prints
  std::span<const Option> options{};
  // Null for a command this build was made without.
  int (*run)(const ParsedArgs& args, const Context& context) = nullptr;
};

// The commands, each defined in its own file. update and publish come with the
// update client, which a build may leave out: the build then defines them
// without `run`.
extern const Command kPatch;
extern const Command kCheck;
extern const Command kLint;
extern const Command kDiff;
extern const Command kList;
extern const Command kUpdate;
extern const Command kPublish;

// The table, in the order of the usage text.
[[nodiscard]] std::span<const Command* const> Commands();

// The plugin tree a command works on exists; otherwise false after a message on err.
[[nodiscard]] bool PluginTreeExists(const std::filesystem::path& root, std::FILE* err);

}  // namespace vostrel::cli
