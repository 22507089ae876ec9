#pragma once
// What the main window asks of the windows it calls up but that are built
// elsewhere (About box, splash).
// The owner of those windows connects these when it creates them; a command
// whose window is not connected does nothing.

#include <functional>

namespace vostrel::gui {

struct SecondaryWindows {
  std::function<void()> showAbout;
  std::function<void()> startSplashFading;  // one second after start
  std::function<void()> closeSplash;        // one second after that
};

}  // namespace vostrel::gui
