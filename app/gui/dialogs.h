#pragma once
// Every modal question the main window and its windows ask: message boxes,
// the open and save file dialogs and yes/no questions. The program uses
// QtDialogs; tests answer from a script. The patching core shows its boxes
// through the same object, the plugin editor its save questions.

#include <optional>

#include <QString>

#include "text/gui/save_dialogs.h"

class QWidget;

namespace vostrel::gui {

class Dialogs : public vostrel::SaveDialogs {
 public:
  // The one file-type entry of the open dialog and of the main window's save dialog.
  static constexpr const char* kAllFilesFilter = "All (*)";

  // The window the dialogs are modal over; none before it exists.
  virtual void setOwner(QWidget* owner) = 0;
  // An open-file dialog for one existing file. `proposedName` is a bare name
  // or a full path (it then also picks the folder); empty proposes nothing.
  // Returns the chosen path, or nothing when the user cancelled.
  virtual std::optional<QString> chooseFileToOpen(const QString& title, const QString& proposedName) = 0;
};

}  // namespace vostrel::gui
