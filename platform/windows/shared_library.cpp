#include "platform/shared_library.h"

#include <windows.h>

namespace vostrel {

void* LoadSharedLibrary(const char* name) noexcept { return ::LoadLibraryA(name); }

LibraryFunction SharedLibraryFunction(void* library, const char* symbol) noexcept {
  return reinterpret_cast<LibraryFunction>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace vostrel
