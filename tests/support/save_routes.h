#pragma once
// The two ways a save's bytes wait before they replace the target: in a file
// without a name where the file system has them, else in a named one (FAT,
// network shares, FUSE). Tests run each save both ways; Windows has only the
// named one.

namespace vostrel::test {

struct Route {
  const char* name;
  bool unnamed;
};

#ifdef _WIN32
inline constexpr Route kRoutes[] = {{"named temporary file", false}};
#else
inline constexpr Route kRoutes[] = {{"unnamed temporary file", true}, {"named temporary file", false}};
#endif

}  // namespace vostrel::test
