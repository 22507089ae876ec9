// What every system's safe save shares; the system calls are in
// platform/posix/atomic_file.cpp and platform/windows/atomic_file.cpp.
#include "platform/atomic_file.h"

namespace vostrel {

std::string AtomicFile::open(const std::filesystem::path& target) {
  // Discards any save already under way, so its temporary file is removed before a new one starts.
  abort();
  // Clearing these keeps an earlier failure's text from making write and commit refuse the new
  // save.
  m_problem.clear();
  m_error.clear();
  const std::string problem = start(target);
  // A failed start goes through fail, which discards what it left open and keeps the text.
  return problem.empty() ? problem : fail(problem);
}

std::string AtomicFile::fail(std::string problem) {
  abort();
  m_problem = std::move(problem);
  return m_problem;
}

std::string SaveWholeFile(const std::filesystem::path& target, std::string_view bytes, std::error_code* error) {
  AtomicFile file;
  std::string problem = file.open(target);
  // Each step runs only while every one before it returned empty text.
  if (problem.empty()) problem = file.write(bytes.data(), bytes.size());
  if (problem.empty()) problem = file.commit();
  if (error != nullptr) *error = file.error();
  return problem;
}

}  // namespace vostrel
