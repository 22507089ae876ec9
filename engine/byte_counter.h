#pragma once
// Counts the bytes of a plugin's changes for its summary line.
//
// Counts come from the search text, not the replace text: a change counts
// half its SearchData length (an exact half going to the even neighbour).
// notM1 ... BytesR bracket one plugin.

#include <functional>
#include <optional>
#include <string>

namespace vostrel {

class ByteCounter {
 public:
  // Input: the current change's search text.
  std::function<const std::string&()> SStr;
  // Raised by BytesR with the patched total; Target still holds its total
  // while this runs.
  std::function<void(double patched)> onResult;

  void notM1();      // reset both totals to nothing
  void doLength();   // count the current change
  void notFound();   // take the last change back from Patched
  void BytesR();     // report Patched, then reset

  [[nodiscard]] long long Result() const noexcept { return m_result; }
  [[nodiscard]] std::optional<double> Target() const noexcept { return m_target; }
  [[nodiscard]] std::optional<double> Patched() const noexcept { return m_patched; }

 private:
  std::optional<double> m_patched;
  std::optional<double> m_target;
  long long m_result = 0;
};

}  // namespace vostrel
