// A check that runs out of memory: the plugin reads as one that cannot be
// read, and the image is as it was. This program's operator new refuses, while
// a test asks it to, every request of more than a given size, as a machine
// out of memory refuses the big ones first.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "app/patcher.h"
#include "app/plugin_check.h"
#include "tests/support/firmware.h"
#include "tests/support/recording_boxes.h"
#include "tests/support/temp_folder.h"

namespace {

std::atomic<std::size_t> g_largestGranted{SIZE_MAX};

void* Allocate(std::size_t size) {
  if (size > g_largestGranted.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

// Every form that pairs with free, so that no memory from the library's own
// operator new reaches this delete.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace vostrel {
namespace {

// Refuses requests larger than `largest` bytes while it lives.
class MemoryShort {
 public:
  explicit MemoryShort(std::size_t largest) { g_largestGranted = largest; }
  ~MemoryShort() { g_largestGranted = SIZE_MAX; }
  MemoryShort(const MemoryShort&) = delete;
  MemoryShort& operator=(const MemoryShort&) = delete;
};

TEST(CheckOutOfMemory, APluginTooBigForTheMemoryLeftIsUnreadableAndTheImageStays) {
  test::TempFolder folder;
  test::RecordingBoxes boxes;
  Patcher patcher(boxes);
  const std::string firmware = test::FirmwareBytes(0x1000);
  ASSERT_TRUE(patcher.openFirmware(folder.write("fw.bin", firmware)));
  // A junk plugin of 2 MiB: its text is copied for the checker.
  std::string junk = "[Plugin]\r\nOffset=10\r\nSearchData=" + test::HexOf(firmware, 0x10, 2) + "\r\nReplaceData=AAAA\r\n";
  while (junk.size() < (std::size_t{2} << 20)) junk += "a\r\n";
  const std::string plugin = folder.write("junk.vrx", junk).string();

  PluginFileCheck check;
  {
    const MemoryShort shortOfMemory(std::size_t{1} << 20);
    check = CheckPluginFile(patcher, plugin);
  }
  EXPECT_EQ(check.read, ReadStatus::NoMemory);
  EXPECT_FALSE(check.check.has_value());
  EXPECT_TRUE(check.findings.empty());
  EXPECT_TRUE(std::string(reinterpret_cast<const char*>(patcher.image.data()), patcher.image.size()) == firmware);

  // With memory enough, the same file is checked.
  const PluginFileCheck checked = CheckPluginFile(patcher, plugin);
  ASSERT_TRUE(checked.check.has_value());
  EXPECT_EQ(checked.check->verdict, Verdict::Applies);
}

}  // namespace
}  // namespace vostrel
