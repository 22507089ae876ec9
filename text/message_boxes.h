#pragma once
// The message boxes the program shows. The windows implement this with real
// boxes; the command-line program prints to stderr; tests record the calls.

#include <string_view>

namespace vostrel {

enum class BoxIcon { None, Information, Warning };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // A box with the text, the caption and a single OK button; returns when the
  // user has closed it.
  virtual void showMessage(std::string_view text, std::string_view caption, BoxIcon icon) = 0;
};

}  // namespace vostrel
