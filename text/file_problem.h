#pragma once
// Why a file could not be read or written, in the words the windows show: the
// common reasons in Russian, the system's own text after them. The main
// window's load and save and the plugin editor's save all take them from here.

#include <string>
#include <string_view>
#include <system_error>

namespace vostrel {

namespace file_problem_text {
inline constexpr std::string_view kNoSpace = "Недостаточно места на диске";
inline constexpr std::string_view kNoPermission = "Нет прав доступа";
inline constexpr std::string_view kReadOnly = "Файловая система доступна только для чтения";
inline constexpr std::string_view kNameTooLong = "Слишком длинное имя файла";
inline constexpr std::string_view kNoFolder = "Папка не найдена";
}  // namespace file_problem_text

// The Russian reason for a common error; empty for any other.
[[nodiscard]] std::string_view RussianReason(std::error_code error);

// "Reason (system text)" for a common error, the system text alone for any
// other. An empty `systemText` stands for the error's own message.
[[nodiscard]] std::string ExplainFileProblem(std::error_code error, std::string_view systemText = {});

}  // namespace vostrel
