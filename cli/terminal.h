#pragma once
// What vostrel-cli's commands share: the usage text, printing to the
// terminal, and reading the plugin files a command line names.

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/patch_into_copy.h"
#include "engine/plugin_file.h"
#include "platform/file_reader.h"
#include "platform/large_pages.h"
#include "text/message_boxes.h"
#include "text/shown.h"

namespace vostrel::cli {

// The usage text: one or two lines per command this build has.
[[nodiscard]] std::string UsageText();

void Print(std::FILE* stream, std::string_view text);
void PrintLine(std::FILE* stream, std::string_view text);

// Standard output. Lines are written until a write fails (a closed pipe, a
// full disk); the first failure is kept for the message at the end, and
// nothing more is tried, so the run and the save still finish.
class Output {
 public:
  explicit Output(std::FILE* stream) : m_stream(stream) {}

  void print(std::string_view text) {
    if (m_error == 0 && std::fwrite(text.data(), 1, text.size(), m_stream) != text.size()) failed();
  }
  void line(std::string_view text) {
    print(text);
    print("\n");
  }
  void flush() {
    if (m_error == 0 && std::fflush(m_stream) != 0) failed();
  }
  // The system's error number of the first failed write; 0 when none failed.
  [[nodiscard]] int error() const noexcept { return m_error; }

 private:
  void failed() { m_error = errno != 0 ? errno : EIO; }

  std::FILE* m_stream;
  int m_error = 0;
};

// Why a plugin file could not be read, for the message that names it.
[[nodiscard]] std::string ReadProblem(ReadStatus status);

// Prints the message and the usage text to err; returns the exit status.
int UsageError(std::FILE* err, std::string_view message);

[[nodiscard]] inline bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// Message boxes become messages on stderr.
class StderrBoxes final : public MessageBoxes {
 public:
  explicit StderrBoxes(std::FILE* err) : m_err(err) {}
  void showMessage(std::string_view text, std::string_view caption, BoxIcon icon) override;

 private:
  std::FILE* m_err;
};

// The bytes of a plugin file named on the command line, as stored; every
// command that takes plugin files reads them here. Nothing, after a message
// on err, when it cannot be read whole: "no such plugin file: NAME" and the
// usage text when nothing has that name, otherwise "cannot read plugin file
// NAME: " and why (a folder, not a regular file such as a pipe or a device,
// permission denied, too large). A pipe or device is never opened for
// reading, so it cannot make the command wait.
[[nodiscard]] std::optional<LargeString> ReadPluginBytes(const std::string& name, std::FILE* err);

// Reads every plugin file named before anything runs (ReadPluginBytes), in
// their order; the path of each is absolute, for the log's header.
// Nothing, after a message on err, when one cannot be read or has no
// [Plugin] section: the command then exits with kUsageOrFileError.
[[nodiscard]] std::optional<std::vector<ReadPlugin>> ReadPlugins(const std::vector<std::string>& names,
                                                                 std::FILE* err);

}  // namespace vostrel::cli
