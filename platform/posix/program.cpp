#include "platform/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vostrel {

bool PrepareProcess() {
  // Filled in order from 0: open gives the lowest free number, which is the
  // one being filled, as the ones below it are open by then.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    // Without /dev/null (a bare chroot), a descriptor that only holds a place:
    // reading or writing it fails.
    if (opened < 0) opened = ::open("/", O_PATH | O_DIRECTORY);
    if (opened != fd) return false;
  }
  std::signal(SIGXFSZ, SIG_IGN);
  return true;
}

std::vector<std::string> CommandLine(int argc, char** argv) { return {argv, argv + argc}; }

std::filesystem::path ProgramFolder(const char* argv0) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.parent_path();
  return std::filesystem::absolute(argv0, ec).parent_path();
}

void PrepareStandardOutput() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace vostrel
