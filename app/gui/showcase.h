#pragma once
// A scripted run of the main window for screenshots and start-up timing,
// read from the environment variable VOSTREL_SHOWCASE. Its value is a list of
// steps separated by ';', run in order once the window is shown:
//
//   open=FILE        choose the firmware file FILE
//   phone=NAME       choose the phone NAME in the phone list
//   revision=NAME    select the revision tab NAME
//   tick=all         tick every plugin row; tick=A.vrx,B.vrx ticks those rows
//   select=A.vrx     select that plugin row (shows the plugin's details)
//   patch            run the patch
//   block=TEXT       double-click the first log line that starts with TEXT
//   shot=FILE.png    save a picture of the window
//   hexshot=FILE.png save a picture of the hex viewer
//   quit             close the window (the program ends)
//
// Example:
//   VOSTREL_SHOWCASE='open=demo/firmware.bin;phone=DemoPhone;tick=all;patch;shot=main.png;quit' vostrel
//
// A step that cannot be done ends the program with exit code 3 and a message
// on stderr. Without the variable nothing happens.

namespace vostrel::gui {

class MainWindow;

inline constexpr const char* kShowcaseVariable = "VOSTREL_SHOWCASE";
inline constexpr int kShowcaseFailed = 3;

void StartShowcaseFromEnvironment(MainWindow& window);

}  // namespace vostrel::gui
