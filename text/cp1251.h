#pragma once
// Windows-1251, the single-byte code page of every text file the program reads
// and writes. Inside the program file text stays as these bytes; it becomes
// UTF-8 once, where it is shown.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel {

// Every byte becomes its character; 0x98, unassigned, becomes U+0098.
[[nodiscard]] std::string Cp1251ToUtf8(std::string_view bytes);
// The same, appended to out.
void AppendCp1251AsUtf8(std::string& out, std::string_view bytes);

// Every character becomes its byte; a character the code page cannot hold, and
// a malformed UTF-8 sequence, becomes '?'.
[[nodiscard]] std::string Utf8ToCp1251(std::string_view text);
// The same into out, which has room for text.size() bytes (and may be
// text.data() itself: the bytes are never written ahead of those read).
// Returns the number of bytes written.
std::size_t Utf8ToCp1251(std::string_view text, char* out) noexcept;
// UTF-16 little-endian into out, room and overlap as above; characters the
// code page cannot hold, unpaired surrogates and a lone last byte become '?'.
std::size_t Utf16LeToCp1251(std::string_view bytes, char* out) noexcept;

// A text file's bytes as Windows-1251, converted in place: after a UTF-8
// byte-order mark (EF BB BF) the text is read as UTF-8, after FF FE as
// UTF-16LE; the mark is dropped. Without a mark the bytes are taken as they
// are. Returns the new size, never larger.
std::size_t FileTextToCp1251(char* bytes, std::size_t size) noexcept;
// The same, adding to `unheld` the offset in the converted text of every '?'
// that stands for a character the code page cannot hold (or a malformed one).
std::size_t FileTextToCp1251(char* bytes, std::size_t size, std::vector<std::size_t>& unheld);

}  // namespace vostrel
