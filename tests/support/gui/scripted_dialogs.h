#pragma once
// Dialogs for tests and benchmarks: every dialog is recorded and answered from
// the queues, nothing is shown.

#include <deque>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <QString>

#include "app/gui/dialogs.h"

namespace vostrel::gui::test {

struct DialogCall {
  enum class Kind { Message, Open, Save, Question };
  Kind kind;
  QString title;  // caption or dialog title
  QString text;   // box text, question, or the name the file dialog proposes
  vostrel::BoxIcon icon = vostrel::BoxIcon::None;  // of a box or a question
  QString filter;                                  // the file dialog's file type
};

// A file dialog with no answer queued counts as cancelled; a question with
// none answers No.
class ScriptedDialogs final : public Dialogs {
 public:
  std::vector<DialogCall> calls;
  std::deque<std::optional<QString>> files;
  std::deque<bool> answers;
  // Runs while the dialog is "open", e.g. to look at the window meanwhile.
  std::function<void(const DialogCall&)> onCall;
  QWidget* owner = nullptr;

  void setOwner(QWidget* window) override { owner = window; }
  void showMessage(std::string_view text, std::string_view caption, vostrel::BoxIcon icon) override;
  using Dialogs::chooseFileToOpen;
  std::optional<QString> chooseFileToOpen(const QString& title, const QString& filter,
                                          const QString& proposedName) override;
  std::optional<QString> chooseFileToSave(const QString& title, const QString& filter,
                                          const QString& proposedName) override;
  bool askYesNo(const QString& text, const QString& caption, vostrel::BoxIcon icon) override;

  [[nodiscard]] std::vector<DialogCall> callsOf(DialogCall::Kind kind) const;

 private:
  void record(DialogCall call);
  std::optional<QString> nextFile();
};

}  // namespace vostrel::gui::test
