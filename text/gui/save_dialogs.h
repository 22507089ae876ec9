#pragma once
// The modal questions of opening and saving a file, shared by the main
// window and the plugin editor: the file dialogs, the replace question and
// the boxes. The program's Dialogs implement them; tests answer from a script.

#include <optional>
#include <string_view>
#include <system_error>

#include <QString>

#include "text/message_boxes.h"

namespace vostrel {

class SaveDialogs : public MessageBoxes {
 public:
  // The file-type entry of a dialog for files of any type (firmware images).
  static constexpr const char* kAllFilesFilter = "All (*)";

  // An open-file dialog for one existing file, offering the file type
  // `filter` ("Name (*.ext)"). `proposedName` is a bare name or a full path
  // (it then also picks the folder); empty proposes nothing. Returns the
  // chosen path, or nothing when the user cancelled.
  virtual std::optional<QString> chooseFileToOpen(const QString& title, const QString& filter,
                                                  const QString& proposedName) = 0;
  // A save-file dialog offering the one file type `filter` ("Name (*.ext)").
  // `proposedName` is a bare name or a full path (it then also picks the
  // folder); empty proposes nothing. It does not ask about replacing an
  // existing file (see ChooseSaveTarget). Returns the chosen path, or nothing
  // when the user cancelled.
  virtual std::optional<QString> chooseFileToSave(const QString& title, const QString& filter,
                                                  const QString& proposedName) = 0;
  // A question with the buttons Yes and No, No the default; true for Yes.
  virtual bool askYesNo(const QString& text, const QString& caption, BoxIcon icon) = 0;
};

// The save dialog until the chosen file is new or the user lets it be
// replaced (asked in the words of Qt's own save dialog, with a warning icon
// and `title` as caption). Nothing when the user cancelled. No extension is
// added to the chosen name.
[[nodiscard]] std::optional<QString> ChooseSaveTarget(SaveDialogs& dialogs, const QString& title,
                                                      const QString& filter, const QString& proposedName);

// The warning box of a failed save: the headline, the path (native
// separators), an empty line and why (the problem, after its reason in
// Russian where `error` is a common one).
void ShowSaveFailure(SaveDialogs& dialogs, std::string_view headline, const QString& path, std::string_view problem,
                     std::error_code error, std::string_view caption);

}  // namespace vostrel
