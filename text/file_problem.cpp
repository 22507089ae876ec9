#include "text/file_problem.h"

#include <cerrno>

namespace vostrel {

std::string_view RussianReason(std::error_code error) {
  using namespace file_problem_text;
  if (!error) return {};
  // Compared as conditions, so that another system's own codes match too.
  if (error == std::errc::no_space_on_device) return kNoSpace;
#ifdef EDQUOT
  if (error == std::error_code(EDQUOT, std::generic_category())) return kNoSpace;
#endif
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) return kNoPermission;
  if (error == std::errc::read_only_file_system) return kReadOnly;
  if (error == std::errc::filename_too_long) return kNameTooLong;
  // A save may name a new file, so what is missing is a folder on the way (a
  // load says a missing file in its own words).
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) return kNoFolder;
  return {};
}

std::string ExplainFileProblem(std::error_code error, std::string_view systemText) {
  std::string system = systemText.empty() && error ? error.message() : std::string(systemText);
  const std::string_view reason = RussianReason(error);
  if (reason.empty()) return system;
  std::string text(reason);
  if (!system.empty()) text += " (" + system + ")";
  return text;
}

}  // namespace vostrel
