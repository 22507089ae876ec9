/*
 * Helpers every command shares: raw writes to a stream, English reasons for each ReadStatus, usage
 * errors, message boxes turned into one stderr line, and reading plugin files whole. ReadPlugins
 * takes each name through ReadPluginBytes and then PluginFile::FromBytes, in order, and stops at
 * the first that fails, so a command never runs on only part of its plugins. Each failing path
 * prints its own message before it returns nullopt, so callers only have to map nullopt to an exit
 * status.
 */
#include "cli/terminal.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "cli/cli.h"
#include "platform/utf8_path.h"
#include "text/ascii.h"

namespace vostrel::cli {

void Print(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

void PrintLine(std::FILE* stream, std::string_view text) {
  Print(stream, text);
  std::fputc('\n', stream);
}

std::string ReadProblem(ReadStatus status) {
  switch (status) {
    case ReadStatus::Read:
      return {};
    case ReadStatus::NotFound:
      return "no such file";
    case ReadStatus::Folder:
      return "a folder";
    case ReadStatus::NotRegularFile:
      return "not a regular file";
    case ReadStatus::CannotRead:
      return "permission denied";
    case ReadStatus::TooLarge:
      // The limit is shown in MiB: the 256 MiB limit gives "larger than 256 MiB".
      return "larger than " + std::to_string(PluginFile::kLargestFile >> 20) + " MiB, the limit for a plugin file";
    case ReadStatus::NoMemory:
      return "not enough memory to read it";
    case ReadStatus::IoError:
      return "read error";
  }
  // Reached only for a value outside the enumerators, since every listed case returns.
  return "cannot be read";
}

int UsageError(std::FILE* err, std::string_view message) {
  Print(err, "vostrel-cli: ");
  PrintLine(err, message);
  Print(err, UsageText());
  return kUsageOrFileError;
}

// The caption and each line of the text are trimmed and joined with single spaces into one stderr
// line. For example, caption Save, text a and b on two lines and icon Warning give "vostrel-cli:
// warning: Save: a b". Any icon but Warning prints "error:".
void StderrBoxes::showMessage(std::string_view text, std::string_view caption, BoxIcon icon) {
  Print(m_err, "vostrel-cli: ");
  Print(m_err, icon == BoxIcon::Warning ? "warning: " : "error: ");
  Print(m_err, TrimBlanks(caption));
  Print(m_err, ":");
  while (!text.empty()) {
    const auto end = text.find('\n');
    Print(m_err, " ");
    Print(m_err, Shown(TrimBlanks(text.substr(0, end))));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  std::fputc('\n', m_err);
}

std::optional<LargeString> ReadPluginBytes(const std::string& name, std::FILE* err) {
  const std::filesystem::path path = PathFromUtf8(name);
  LargeString bytes;
  ReadResult read;
  try {
    // The reader asks for a size; bytes grows to it and lends its buffer to be filled. A resize
    // that cannot allocate throws bad_alloc, which becomes NoMemory below.
    read = ReadWholeFile(path, PluginFile::kLargestFile, [&bytes](std::size_t size) -> void* {
      bytes.resize(size);
      return bytes.data();
    });
  } catch (const std::bad_alloc&) {
    read = {ReadStatus::NoMemory, 0, {}};
  }
  if (read.status == ReadStatus::Read) {
    bytes.resize(read.size);
    return bytes;
  }
  // Not found also stands for a path that cannot be looked at: only a name
  // that names nothing is a mistake on the command line.
  const bool nothing = !read.error || read.error == std::errc::no_such_file_or_directory ||
                       read.error == std::errc::not_a_directory;
  // A NotFound that carries any other error code shows that code's system message instead, without
  // the usage text.
  if (read.status == ReadStatus::NotFound && nothing) {
    UsageError(err, "no such plugin file: " + Shown(name));
  } else {
    const std::string why = read.status == ReadStatus::NotFound ? read.error.message() : ReadProblem(read.status);
    PrintLine(err, "vostrel-cli: cannot read plugin file " + Shown(name) + ": " + why);
  }
  return std::nullopt;
}

std::optional<std::vector<ReadPlugin>> ReadPlugins(const std::vector<std::string>& names, std::FILE* err) {
  std::vector<ReadPlugin> plugins;
  plugins.reserve(names.size());
  for (const std::string& name : names) {
    auto bytes = ReadPluginBytes(name, err);
    // The first plugin that fails ends the read, and those already read are dropped.
    if (!bytes) return std::nullopt;
    std::error_code ec;
    // The log's header is built from the path; an absolute path always gives one.
    ReadPlugin& plugin = plugins.emplace_back(
        ReadPlugin{Utf8FromPath(std::filesystem::absolute(PathFromUtf8(name), ec)), {}});
    plugin.file = PluginFile::FromBytes(std::move(*bytes));
    if (plugin.file.readStatus() != ReadStatus::Read) {
      PrintLine(err, "vostrel-cli: cannot read plugin file " + Shown(name) + ": " +
                         ReadProblem(plugin.file.readStatus()));
      return std::nullopt;
    }
    if (!plugin.file.hasSection()) {
      PrintLine(err, "vostrel-cli: no [Plugin] section in " + Shown(name));
      return std::nullopt;
    }
  }
  return plugins;
}

}  // namespace vostrel::cli
