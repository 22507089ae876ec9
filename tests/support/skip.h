#pragma once
// A test that cannot run on one system skips there and says why, rather than
// being left out of the build where it does not apply.

#include <gtest/gtest.h>

namespace vostrel::test {

#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

// Why the tests that need links skip on Windows.
inline constexpr const char* kNoLinksOnWindows = "making a link needs a privilege the tests do not have";
// Why the tests checked against a Linux tool (xxd, iconv) skip on Windows.
inline constexpr const char* kLinuxReference = "the reference is a Linux tool, which a Windows program cannot start";

}  // namespace vostrel::test

// Skips the running test on Windows, giving `reason`.
#define VOSTREL_SKIP_ON_WINDOWS(reason) \
  if (::vostrel::test::kOnWindows) GTEST_SKIP() << "not on Windows: " << (reason)
