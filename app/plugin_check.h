#pragma once
// Whether a plugin fits an image, and whether it is already in it, found
// without changing the image.
//
// The plugin is run twice on the loaded image, and each run is undone at
// once: taken off (the last change first, as `patch --reverse` takes it off)
// and applied (as `patch` applies it). Each change thus meets the bytes that
// the changes before it in that run left, so changes that overlap or build on
// each other are judged as a run would meet them. The verdicts:
//
//   malformed       some change's data is malformed: a run writes none of it
//   applied         taking it off would take off every change: each change's
//                   ReplaceData is in the image
//   applies         patching would apply every change
//   partly applied  each change either would apply or is in the image, but
//                   not all alike
//   conflicts       some change neither would apply nor is in the image (other
//                   bytes, an offset outside the image, a change without keys)
//
// A plugin whose changes write what is there already (ReplaceData equal to
// SearchData) is "applied". Only "applies" and "applied" leave nothing to
// worry about.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/change_outcome.h"
#include "app/patcher.h"
#include "engine/plugin_file.h"
#include "engine/plugin_lint.h"
#include "platform/file_reader.h"

namespace vostrel {

enum class Verdict : std::uint8_t { Applies, Applied, PartlyApplied, Conflicts, Malformed };

// "applies", "applied", "partly applied", "conflicts", "malformed".
[[nodiscard]] std::string_view VerdictWords(Verdict verdict) noexcept;

// A change as a patch run met it.
struct CheckedChange {
  std::int64_t index = 0;
  ChangeResult result = ChangeResult::NotFound;
  ChangeFault fault = ChangeFault::None;
  std::string offsetText;  // Windows-1251, as the plugin writes it
  std::string found;       // hex of the bytes at the offset (as many as SearchData has)
  long long bytes = 0;     // how many bytes it compares
  std::string search;
  std::string replace;
};

struct PluginCheck {
  Verdict verdict = Verdict::Applies;
  // The change that decided any other verdict than applies or applied: the
  // first malformed one, the first that neither would apply nor is there,
  // or, for partly applied, the first that is not there yet (it would apply).
  std::optional<CheckedChange> change;
};

// Checks a plugin read from path against the image `patcher` has loaded. The
// runs' lines go to the patcher's log and its tally counts them; the image is
// left as it was.
[[nodiscard]] PluginCheck CheckPlugin(Patcher& patcher, const std::string& path, const PluginFile& plugin);

// The change in one line: "change 1: h00020110 ... Not Found: found 3C4E,
// SearchData 3B4D, ReplaceData 3C4E" (UTF-8; a malformed change or one outside
// the image ends after its outcome, an empty text shows as "-").
[[nodiscard]] std::string DescribeChange(const CheckedChange& change);

// The same change in Russian, for the windows: "изменение 1: h00020110 —
// не найдено: в образе 3C4E, SearchData 3B4D, ReplaceData 3C4E".
[[nodiscard]] std::string DescribeChangeRu(const CheckedChange& change);

// "подходит", "применён", "частично", "конфликт", "ошибка".
[[nodiscard]] std::string_view VerdictWordsRu(Verdict verdict) noexcept;

// A plugin file as the main window's verdict column shows it: read from its
// path, checked (CheckPlugin) and linted (LintPlugin), the same bytes for both.
struct PluginFileCheck {
  ReadStatus read = ReadStatus::Read;  // how reading the file went
  // Nothing when the file was not read whole or has no [Plugin] section:
  // `check` refuses such a file, and the column shows it as malformed.
  std::optional<PluginCheck> check;
  std::vector<LintFinding> findings;
};

// Reads the plugin file at path (UTF-8) and checks it against the image
// `patcher` has loaded, as CheckPlugin does; the image is left as it was.
[[nodiscard]] PluginFileCheck CheckPluginFile(Patcher& patcher, const std::string& path);

}  // namespace vostrel
