// The plugin editor's open and save of an arbitrary plugin file.
//
// The input is read as the editor's Открыть reads a file (a plugin without a
// [Plugin] section is not opened) and written back as its Создать writes it
// with the fields untouched. A patch run must make the same of both files:
// the same steps, and for every change the same texts and the same fault, so
// no refused change comes to apply and no change writes other bytes. The
// check before a save must read exactly the bytes saved.

#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/opened_plugin.h"
#include "engine/plugin_file.h"
#include "platform/large_pages.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/plugin_meaning.h"
#include "text/cp1251.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vostrel;
  using fuzz::Check;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const PluginFile plugin = PluginFile::FromBytes(LargeString(input));
  if (!plugin.hasSection()) return 0;
  const OpenedPlugin opened = OpenedPluginOf(plugin);
  const std::string saved = EditorFileBytes(opened.texts, opened.secondChange, opened.keptChanges);
  Check(test::PluginMeaning(saved) == test::PluginMeaning(input));

  std::string checked = EditorFileUtf8(opened.texts, opened.secondChange, opened.keptChanges);
  checked.resize(FileTextToCp1251(checked.data(), checked.size()));
  Check(checked == saved);
  return 0;
}
