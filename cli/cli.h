#pragma once
// vostrel-cli: the patching core from a terminal.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vostrel::cli {

enum ExitStatus : int { kAllApplied = 0, kSomeNotApplied = 1, kUsageOrFileError = 2 };

// Runs the command line `args` (without the program name). `pluginsFolder` is
// the plugin tree of the commands that take --plugins, when it is not given. Lines go to out, messages to err. A
// failed write to out, and any exception (memory running out included), ends
// in a message on err and kUsageOrFileError; out is flushed before Run returns.
int Run(const std::vector<std::string>& args, const std::filesystem::path& pluginsFolder, std::FILE* out,
        std::FILE* err);

}  // namespace vostrel::cli
