#include <cstdio>
#include <string>
#include <vector>

#include "app/plugins_home.h"
#include "cli/cli.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  // Before any file is opened: a closed stdout must not become the output
  // file that the log lines then go into.
  if (!vostrel::PrepareProcess()) {
    std::fputs("vostrel-cli: a closed standard stream could not be opened on /dev/null\n", stderr);
    return vostrel::cli::kUsageOrFileError;
  }
  // A reader that goes away (`| head`) makes writes to stdout fail instead of
  // ending the program: the run and the save finish, and Run reports it.
  vostrel::PrepareStandardOutput();
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const std::vector<std::string> commandLine = vostrel::CommandLine(argc, argv);
  const std::vector<std::string> args(commandLine.begin() + 1, commandLine.end());
  // Plugins beside the program, or in the user's data folder once installed.
  return vostrel::cli::Run(args, vostrel::PluginsFolder(vostrel::ProgramFolder(argv[0])), stdout, stderr);
}
