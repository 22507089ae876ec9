#pragma once
// Data for the benchmarks, written once per process into a temporary folder
// that is removed at exit: a pseudo-random firmware image, plugins with many
// changes that apply to it, and a revision folder full of small plugins.
//
// Everything comes from fixed seeds, so two runs measure the same bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vostrel::bench {

inline constexpr std::size_t kImageSize = std::size_t{64} << 20;

// One change of a generated plugin: the bytes found at offset, replaced by
// their complement.
struct GeneratedChange {
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> search;
};

// The folder that holds every generated file; created on first use.
[[nodiscard]] const std::filesystem::path& Workspace();

// The 64 MiB image: its bytes, and the file that holds them.
[[nodiscard]] const std::vector<std::uint8_t>& ImageBytes();
[[nodiscard]] const std::filesystem::path& ImageFile();

// `count` changes of 1 to 16 bytes at distinct, non-overlapping offsets of the
// image, in random order.
[[nodiscard]] std::vector<GeneratedChange> RandomChanges(const std::vector<std::uint8_t>& image, std::size_t count,
                                                         std::uint64_t seed);

// A plugin file's text (Windows-1251, CR LF, eight-digit offsets) with these
// changes; every change applies to the image it was taken from. `ported` is
// UTF-8.
[[nodiscard]] std::string PluginText(const std::vector<GeneratedChange>& changes, std::string_view ported = {});

// A plugin file with `count` changes that apply to ImageFile(); written once
// per count.
[[nodiscard]] const std::filesystem::path& ManyChangePlugin(std::size_t count);

// Plugins/<phone>/<revision>/ with `count` small plugin files; returns the
// Plugins folder. The phone and revision names are kPhone and kRevision.
inline constexpr const char* kPhone = "BenchPhone";
inline constexpr const char* kRevision = "R1A";
[[nodiscard]] const std::filesystem::path& PluginTree(std::size_t count);

}  // namespace vostrel::bench
