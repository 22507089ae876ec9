#pragma once
// Libraries loaded when first needed instead of at start-up. A library that
// brings many of its own (libcurl brings some thirty) costs every start of the
// program their loading and relocation, also a start that never uses it.

namespace vostrel {

// Any function of a loaded library, to be cast to its own type before a call.
using LibraryFunction = void (*)();

// Loads the shared library `name` as the system's loader finds it; nullptr
// when it cannot be loaded. It stays loaded until the program ends.
[[nodiscard]] void* LoadSharedLibrary(const char* name) noexcept;
// The function `symbol` of a library from LoadSharedLibrary; nullptr when it
// has none.
[[nodiscard]] LibraryFunction SharedLibraryFunction(void* library, const char* symbol) noexcept;

}  // namespace vostrel
