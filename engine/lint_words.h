#pragma once
// The findings of engine/plugin_lint.h in words: English for vostrel-cli's
// lint, Russian for the windows (the plugin editor's box, the main window's
// plugin information). One function per language; a caller adds nothing to
// a finding's words but where it puts them.

#include <string>
#include <vector>

#include "engine/plugin_lint.h"

namespace vostrel {

// "change 0: SearchData odd length", without the line number (UTF-8).
[[nodiscard]] std::string LintFindingText(const LintFinding& finding);

// "изменение 0: в SearchData нечётное число цифр", without the line number.
[[nodiscard]] std::string LintFindingTextRu(const LintFinding& finding);

// The finding as a window lists it: "строка 9: " and its Russian words, or
// the words alone for a finding about the whole file.
[[nodiscard]] std::string LintFindingLineRu(const LintFinding& finding);

// Every finding so, in order, joined by '\n'; empty for none.
[[nodiscard]] std::string LintFindingLinesRu(const std::vector<LintFinding>& findings);

}  // namespace vostrel
