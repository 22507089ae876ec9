#include "platform/shared_library.h"

#include <windows.h>

namespace vostrel {

// The program's own folder and Windows' folders only: never the working folder
// or PATH, where anyone could leave a DLL of the same name.
void* LoadSharedLibrary(const char* name) noexcept {
  return ::LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

LibraryFunction SharedLibraryFunction(void* library, const char* symbol) noexcept {
  return reinterpret_cast<LibraryFunction>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace vostrel
