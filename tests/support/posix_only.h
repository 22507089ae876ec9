#pragma once
// What only POSIX has (file modes, named pipes, another user), in calls that
// compile on both systems, so that a test needing it is built everywhere and
// skips on Windows with a reason (VOSTREL_SKIP_ON_WINDOWS(kPosixOnly)). On
// Windows each call fails or does nothing.

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/fifo.h"
#ifndef _WIN32
#include "tests/support/child.h"
#endif

namespace vostrel::test {

// Why the tests that need these skip on Windows.
inline constexpr const char* kPosixOnly = "file modes, named pipes and other users are POSIX's";

// chmod: true when the mode was set.
inline bool SetMode(const std::filesystem::path& path, unsigned mode) {
#ifdef _WIN32
  (void)path;
  (void)mode;
  return false;
#else
  return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
#endif
}

// Whether the tests run as root, whom no file mode keeps out.
inline bool RunningAsRoot() {
#ifdef _WIN32
  return false;
#else
  return ::geteuid() == 0;
#endif
}

#ifdef _WIN32
// Windows tests run as the user they are.
inline std::string AsOrdinaryUser(const std::function<std::string()>& run) { return run(); }
#endif

}  // namespace vostrel::test
