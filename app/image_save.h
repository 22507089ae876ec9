#pragma once
// Saving a patched image, for the main window's save and vostrel-cli's run.
//
// An image loaded lazily is saved as the firmware file copied inside the
// system (from the file opened at load) with the bytes the run changed
// written over it; an image loaded whole is written out. Before the output
// takes the target's place, the firmware file must still be what it was at
// load (the same file, size and times, every page read in full): otherwise
// nothing is saved.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "image/firmware_image.h"
#include "platform/atomic_file.h"

namespace vostrel {

// Why a lazily loaded image is not saved.
inline constexpr std::string_view kFirmwareChangedText = "the firmware file changed while it was patched";
inline constexpr std::string_view kFirmwareUnreadablePrefix = "the firmware file could not be read: ";

// A save in steps, so that the copy can be made while the patch run goes on.
class ImageSave {
 public:
  // Opens the save to `target`.
  [[nodiscard]] std::string open(const std::filesystem::path& target);
  // Puts in it the bytes `image` was loaded from (lazily loaded: the firmware
  // file; loaded whole: the image as it is). For a lazily loaded image it
  // reads only the file, so it may run on another thread while changes are
  // made to the image.
  [[nodiscard]] std::string copyLoaded(const FirmwareImage& image);
  // Writes what the run changed over them (for a lazily loaded image without
  // copyLoaded: with the file's bytes between the changes) and puts the file
  // in place of the target. Only after the steps before went without a problem.
  // A lazily loaded image's file is closed first, as the target may name it:
  // such an image is saved once.
  [[nodiscard]] std::string finish(FirmwareImage& image);
  // What the system said about the last failure, as AtomicFile::error.
  [[nodiscard]] std::error_code error() const noexcept { return m_file.error(); }

 private:
  AtomicFile m_file;
  bool m_copied = false;  // copyLoaded has run
};

}  // namespace vostrel
