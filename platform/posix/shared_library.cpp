#include "platform/shared_library.h"

#include <dlfcn.h>

namespace vostrel {

void* LoadSharedLibrary(const char* name) noexcept { return ::dlopen(name, RTLD_NOW | RTLD_LOCAL); }

LibraryFunction SharedLibraryFunction(void* library, const char* symbol) noexcept {
  // POSIX guarantees that a function's address survives the trip through void*.
  return reinterpret_cast<LibraryFunction>(::dlsym(library, symbol));
}

}  // namespace vostrel
