#pragma once
// An open Windows handle, closed when its owner goes, and UTF-16 <-> UTF-8
// text. Used inside platform/ only.

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

namespace vostrel {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) noexcept : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  [[nodiscard]] HANDLE get() const noexcept { return m_handle; }
  explicit operator bool() const noexcept { return m_handle != nullptr; }

  // Closes now; false when CloseHandle reported an error.
  bool reset() noexcept {
    if (m_handle == nullptr) return true;
    return ::CloseHandle(std::exchange(m_handle, nullptr)) != 0;
  }

 private:
  HANDLE m_handle = nullptr;
};

// UTF-16 text (a path, a system message) as UTF-8; a lone surrogate becomes U+FFFD.
inline std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int wide = static_cast<int>(text.size());
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace vostrel
