#pragma once
// The work of a window's slot, run so that nothing it throws ends the program.
//
// Qt cannot carry an exception back through its event loop, and memory can
// run out on any big file. An exception stops the work where it was thrown
// and is shown in a warning box; the window stays as the work left it.

#include <functional>

#include "text/message_boxes.h"

namespace vostrel::gui {

namespace guard_text {
inline constexpr const char* kCaption = "Ошибка";
inline constexpr const char* kNoMemory = "Недостаточно памяти: действие прервано.";
inline constexpr const char* kFailed = "Действие прервано из-за ошибки:";
}  // namespace guard_text

void Guarded(vostrel::MessageBoxes& boxes, const std::function<void()>& work) noexcept;

}  // namespace vostrel::gui
