#include "app/gui/guarded.h"

#include <exception>
#include <new>
#include <string>

namespace vostrel::gui {

namespace {

void Show(vostrel::MessageBoxes& boxes, const std::string& text) noexcept {
  try {
    boxes.showMessage(text, guard_text::kCaption, vostrel::BoxIcon::Warning);
  } catch (...) {
    // Not even the box could be shown; the program goes on without it.
  }
}

}  // namespace

void Guarded(vostrel::MessageBoxes& boxes, const std::function<void()>& work) noexcept {
  try {
    work();
  } catch (const std::bad_alloc&) {
    Show(boxes, guard_text::kNoMemory);
  } catch (const std::exception& e) {
    try {
      Show(boxes, std::string(guard_text::kFailed) + "\n" + e.what());
    } catch (...) {
      Show(boxes, guard_text::kNoMemory);
    }
  } catch (...) {
    Show(boxes, guard_text::kFailed);
  }
}

}  // namespace vostrel::gui
