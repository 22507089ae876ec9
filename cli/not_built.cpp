// The commands of the update client in a build made without it (it needs
// libcurl): they are known, and say that they are not part of this build.

#include "cli/command_line.h"

namespace vostrel::cli {

constinit const Command kUpdate{.name = "update"};
constinit const Command kPublish{.name = "publish"};

}  // namespace vostrel::cli
