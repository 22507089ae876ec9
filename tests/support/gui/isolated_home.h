#pragma once
// Processes that show windows for tests, benchmarks or screenshots run in a
// home of their own: HOME, the XDG folders and TMPDIR point into a temporary
// folder, removed at the end. Qt's file dialog keeps settings in the home, the
// program registers its file type under XDG_DATA_HOME and keeps its
// single-instance socket in TMPDIR: none of it may reach the real ones, nor
// meet another process's.

#include <functional>

class QApplication;

namespace vostrel::test {

// Qt's offscreen platform, unless QT_QPA_PLATFORM names another.
void PreferOffscreen();

// Runs `run` inside one QApplication in a home of its own; returns what `run`
// returns, or 2 when no home could be made.
int RunInOwnHome(int& argc, char** argv, const std::function<int(QApplication&)>& run);

}  // namespace vostrel::test
