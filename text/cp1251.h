#pragma once
// Windows-1251, the single-byte code page of every text file the program reads
// and writes. Inside the program file text stays as these bytes; it becomes
// UTF-8 once, where it is shown.

#include <string>
#include <string_view>

namespace vostrel {

// Every byte becomes its character; 0x98, unassigned, becomes U+0098.
[[nodiscard]] std::string Cp1251ToUtf8(std::string_view bytes);
// The same, appended to out.
void AppendCp1251AsUtf8(std::string& out, std::string_view bytes);

// Every character becomes its byte; a character the code page cannot hold, and
// a malformed UTF-8 sequence, becomes '?'.
[[nodiscard]] std::string Utf8ToCp1251(std::string_view text);

}  // namespace vostrel
