#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/plugins_home.h"
#include "cli/cli.h"

namespace {

std::filesystem::path ProgramFolder(const char* argv0) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return std::filesystem::absolute(argv0, ec).parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away (`| head`) makes writes to stdout fail instead of
  // killing the program: the run and the save finish, and Run reports it.
  std::signal(SIGPIPE, SIG_IGN);
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  std::vector<std::string> args(argv + 1, argv + argc);
  // Plugins beside the program, or in the user's data folder once installed.
  return vostrel::cli::Run(args, vostrel::PluginsParent(ProgramFolder(argv[0])), stdout, stderr);
}
