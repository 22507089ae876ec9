#pragma once
// Walks through the changes of one plugin file.
//
// StorePlNm starts a plugin; each doPl then makes its next change current
// (change 0 first, then the numbered changes 1 .. Multi-1 in order) until it
// says the plugin is done. The caller runs each current change (count it,
// read the image there, apply it) before it asks for the next. The runner
// never touches the image: it only says whether a change's offset lies inside
// the image's recorded size.
//
// The plugin file is parsed once, before StorePlNm. Each change's data is
// checked as it is made current (CheckChange); the applier refuses a
// malformed one.
//
// Taking a plugin off (Direction::TakeOff) walks the same changes the other
// way round: the last first and change 0 last. Each change then offers, as
// SD, the bytes a patch run leaves behind (its ReplaceData, followed by the
// rest of a longer SearchData) and, as RD, its SearchData, so the applier
// checks the one and writes back the other. A change a patch run could never
// apply (SearchData empty or in lower case) keeps its SearchData as SD and
// never matches.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/change_check.h"
#include "engine/plugin_file.h"

namespace vostrel {

enum class Direction : std::uint8_t { Apply, TakeOff };

// The change doPl made current. The texts are views into the plugin and the
// runner, valid until the next doPl or StorePlNm.
struct CurrentChange {
  std::int32_t index = 0;                 // 0 for the unnumbered keys
  std::string_view Of;                    // Of: the Offset text exactly as read
  std::uint32_t OfDig = 0;                // OfDig: the offset, Of read as hexadecimal
  std::string_view SD;                    // SD: the bytes the image must hold there, as hex text
  std::string_view RD;                    // RD: the bytes to write there, as hex text
  int Confed1_ = 0;                       // Confed1_: 1 when the offset lies outside the image
  ChangeFault fault = ChangeFault::None;  // what is wrong with the change's data, if anything
  PluginFile::ChangeTexts texts;          // the change as the plugin writes it, whichever way it runs
};

class PluginRunner {
 public:
  // Changes without any key of their own all read alike (empty texts, offset
  // 0). This many of those past the last numbered key run as usual, and as many
  // again of those in the gaps between numbered keys; every further run of them
  // is passed over in one step (Step::Kind::Skipped), so a huge Multi cannot
  // hang the program.
  static constexpr std::int64_t kAlikeChangesRun = 1000;
  // How far ahead upcomingOffset looks, in changes.
  static constexpr std::int32_t kLookAhead = 8;

  // What one doPl did.
  struct Step {
    enum class Kind : std::uint8_t { Change, Skipped, Done };
    Kind kind = Kind::Done;
    std::int64_t skipped = 0;  // for Skipped: how many alike changes were passed over
  };

  // StorePlNm: starts `plugin`, read from path, against an image whose recorded
  // size (SizeR) is imageSize; the first doPl makes its first change current.
  void StorePlNm(const std::filesystem::path& path, PluginFile plugin, Direction direction, std::uint32_t imageSize);
  // doPl: runs one change of the loaded plugin: makes the next change current,
  // passes over a run of alike changes, or says the plugin is done.
  [[nodiscard]] Step doPl();

  // The change the last doPl made current.
  [[nodiscard]] const CurrentChange& current() const noexcept { return m_current; }
  // The offset of the change kLookAhead steps after the current one in index
  // order, whether inside the image or not: big plugins visit the image at
  // random, and its bytes there can be on their way into the cache meanwhile.
  [[nodiscard]] std::optional<std::uint32_t> upcomingOffset() const;
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return m_path; }
  // How reading the current plugin file went (a file not read whole has no keys).
  [[nodiscard]] ReadStatus readStatus() const noexcept { return m_plugin.readStatus(); }

 private:
  // Numbered changes first .. first+count-1 run in a row, then `skipped`
  // alike changes are passed over.
  struct Stretch {
    std::int64_t first;
    std::int64_t count;
    std::int64_t skipped;
  };
  // The walk of a patch run through the numbered changes, as stretches.
  void planNumbered();
  Step makeCurrent(std::int64_t index);
  Step applyStep();
  Step takeOffStep();

  std::filesystem::path m_path;
  PluginFile m_plugin;
  Direction m_direction = Direction::Apply;
  std::int32_t m_loopEnd = 0;  // Multi as read
  std::uint32_t m_imageSize = 0;
  std::vector<Stretch> m_stretches;

  // Where the walk stands: change 0 done or not, and within the stretch
  // m_stretch (counted in walking order) how many changes were made current
  // and whether its skipped changes were passed over.
  bool m_zeroDone = false;
  std::size_t m_stretch = 0;
  std::int64_t m_madeCurrent = 0;
  bool m_skipDone = false;

  CurrentChange m_current;
  std::string m_takeOffSearch;  // SD of a change taken off
};

}  // namespace vostrel
