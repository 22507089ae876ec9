#pragma once
// What a program's main asks of the system: a process whose own files never
// take the place of its standard streams, its command line as UTF-8 text, the
// folder it was started from, and output that reaches the console as the
// program's UTF-8 text.

#include <filesystem>
#include <string>
#include <vector>

namespace vostrel {

// The first call of every main, before anything opens a file or starts a
// thread (POSIX; on Windows there is nothing to do and it returns true):
// - A standard descriptor (0, 1 or 2) that the program was started without
//   (`>&-`) gets /dev/null. Otherwise the next file opened takes its number,
//   and what is written to stdout or stderr lands in that file: log lines in
//   a saved image. /dev/null is opened the other way round (stdin for
//   writing, stdout and stderr for reading), so that using it fails as using
//   the closed descriptor did, as coreutils do.
// - SIGXFSZ is ignored: a write past the file size limit (`ulimit -f`) fails
//   with EFBIG, which the save reports as the file error it is, instead of
//   the signal ending the program without a word.
// False when a closed descriptor could not be filled: the program must stop.
[[nodiscard]] bool PrepareProcess();

// Every argument of the command line, the program's name first, as UTF-8. On
// Windows they come from the UTF-16 command line (argv holds them in the local
// code page, which cannot hold every name); elsewhere argv as it is.
[[nodiscard]] std::vector<std::string> CommandLine(int argc, char** argv);

// The folder of the running executable; the folder of `argv0` where the system
// cannot say.
[[nodiscard]] std::filesystem::path ProgramFolder(const char* argv0);

// stdout and stderr as a command-line program wants them: the program's
// bytes pass unchanged, and a reader that goes away makes a write fail rather
// than end the program (POSIX: SIGPIPE is ignored; a Windows pipe does so
// already). On Windows the console is switched to UTF-8 until the program
// ends, and "\n" is not turned into "\r\n": the same bytes as on Linux.
void PrepareStandardOutput();

}  // namespace vostrel
