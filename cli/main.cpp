#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  vostrel::UseUtf8Output();
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  const std::vector<std::string> commandLine = vostrel::CommandLine(argc, argv);
  const std::vector<std::string> args(commandLine.begin() + 1, commandLine.end());
  const int status = vostrel::cli::Run(args, vostrel::ProgramFolder(argv[0]), stdout, stderr);
  return std::fflush(stdout) == 0 ? status : vostrel::cli::kUsageOrFileError;
}
