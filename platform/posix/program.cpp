#include "platform/program.h"

#include <csignal>

namespace vostrel {

std::vector<std::string> CommandLine(int argc, char** argv) { return {argv, argv + argc}; }

std::filesystem::path ProgramFolder(const char* argv0) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return std::filesystem::absolute(argv0, ec).parent_path();
}

void PrepareStandardOutput() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace vostrel
