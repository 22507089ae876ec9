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
  // The window the dialogs are modal over; none before it exists.
  virtual void setOwner(QWidget* owner) = 0;
  using SaveDialogs::chooseFileToOpen;
  // The open-file dialog for a file of any type.
  std::optional<QString> chooseFileToOpen(const QString& title, const QString& proposedName) {
    return chooseFileToOpen(title, QString::fromLatin1(kAllFilesFilter), proposedName);
  }
};

}  // namespace vostrel::gui
