#pragma once
// vostrel-cli's commands that live in files of their own.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/terminal.h"

namespace vostrel::cli {

// check FIRMWARE PLUGIN.vrx... | check FIRMWARE --plugins DIR PHONE REVISION [-v]
int Check(const std::vector<std::string>& args, const std::filesystem::path& programFolder, Output& out,
          std::FILE* err);

// lint PLUGIN.vrx...
int Lint(const std::vector<std::string>& args, Output& out, std::FILE* err);

}  // namespace vostrel::cli
