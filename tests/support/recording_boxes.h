#pragma once
// The message boxes for tests: every box is recorded and answered at once.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/message_boxes.h"

namespace vostrel::test {

struct ShownBox {
  std::string text;
  std::string caption;
  BoxIcon icon = BoxIcon::None;
};

class RecordingBoxes final : public MessageBoxes {
 public:
  void showMessage(std::string_view text, std::string_view caption, BoxIcon icon) override {
    shown.push_back({std::string(text), std::string(caption), icon});
    if (onShown) onShown(shown.back());
  }

  std::vector<ShownBox> shown;
  std::function<void(const ShownBox&)> onShown;
};

}  // namespace vostrel::test
