#pragma once
// Windows only: a file held open by another process for the life of the
// object, as an editor or a viewer holds it (vostrel-hold-file, beside the
// test programs).

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/process.h"
#include "platform/utf8_path.h"

namespace vostrel::test {

class HeldFile {
 public:
  // Throws when the file could not be held.
  explicit HeldFile(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childIn = nullptr;
    HANDLE childOut = nullptr;
    HANDLE said = nullptr;
    if (!::CreatePipe(&childIn, &m_input, &inherited, 0) || !::CreatePipe(&said, &childOut, &inherited, 0)) {
      throw std::runtime_error("CreatePipe failed");
    }
    // Our ends stay ours.
    ::SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(said, HANDLE_FLAG_INHERIT, 0);
    m_process = StartProcess({"vostrel-hold-file.exe", Utf8FromPath(path)}, childIn, childOut, childOut);
    ::CloseHandle(childIn);
    ::CloseHandle(childOut);
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (m_process != nullptr && line.size() < 200 && ::ReadFile(said, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
      if (c != '\r') line.push_back(c);  // its stdout is in text mode
    }
    ::CloseHandle(said);
    if (line != "held") {
      release();
      throw std::runtime_error("vostrel-hold-file did not hold the file: " + line);
    }
  }
  ~HeldFile() { release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  void release() {
    if (m_input != nullptr) ::CloseHandle(m_input);  // its stdin ends: it lets go and exits
    m_input = nullptr;
    if (m_process == nullptr) return;
    if (::WaitForSingleObject(m_process, 20000) != WAIT_OBJECT_0) ::TerminateProcess(m_process, 1);
    ::CloseHandle(m_process);
    m_process = nullptr;
  }

  HANDLE m_input = nullptr;
  HANDLE m_process = nullptr;
};

}  // namespace vostrel::test
