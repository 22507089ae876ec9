#pragma once
// Every modal question the main window asks: message boxes, the open and save
// file dialogs and yes/no questions. The program uses QtDialogs; tests answer
// from a script. The patching core shows its boxes through the same object.

#include <optional>

#include <QString>

#include "app/message_boxes.h"

class QWidget;

namespace vostrel::gui {

class Dialogs : public vostrel::MessageBoxes {
 public:
  // The window the dialogs are modal over; none before it exists.
  virtual void setOwner(QWidget* owner) = 0;
  // An open-file dialog for one existing file. `proposedName` is a bare name
  // or a full path (it then also picks the folder); empty proposes nothing.
  // Returns the chosen path, or nothing when the user cancelled.
  virtual std::optional<QString> chooseFileToOpen(const QString& title, const QString& proposedName) = 0;
  // A save-file dialog. It does not ask about replacing an existing file: the
  // caller asks with askYesNo.
  virtual std::optional<QString> chooseFileToSave(const QString& title, const QString& proposedName) = 0;
  // A warning question with the buttons Yes and No, No the default; true for Yes.
  virtual bool askYesNo(const QString& text, const QString& caption) = 0;
};

}  // namespace vostrel::gui
