#pragma once
// vostrel-cli: the patching core from a terminal.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vostrel::cli {

// Every command's exit status.
enum ExitStatus : int {
  kDone = 0,             // all asked for was done (every plugin applied, nothing found, every file fetched)
  kNotAllDone = 1,       // it ran, and some of it was not done (a change refused, a finding, a file failed)
  kUsageOrFileError = 2  // it did not run: a wrong command line or a file that cannot be read or written
};

// Runs the command line `args` (without the program name). `pluginsFolder` is
// the plugin tree of the commands that take --plugins, when it is not given. Lines go to out, messages to err. A
// failed write to out, and any exception (memory running out included), ends
// in a message on err and kUsageOrFileError; out is flushed before Run returns.
int Run(const std::vector<std::string>& args, const std::filesystem::path& pluginsFolder, std::FILE* out,
        std::FILE* err);

}  // namespace vostrel::cli
