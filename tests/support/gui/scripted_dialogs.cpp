/*
 * Stands in for the program's dialogs without showing any. Each override first records a
 * DialogCall, then answers from a queue. File dialogs take the front of files, where an empty
 * queue or a queued nullopt means cancelled. Questions take the front of answers, where an empty
 * queue means No, and messages are only recorded.
 */
#include "tests/support/gui/scripted_dialogs.h"

namespace vostrel::gui::test {

void ScriptedDialogs::record(DialogCall call) {
  calls.push_back(call);
  // onCall runs after the push, so calls already holds the call it is given.
  if (onCall) onCall(call);
}

std::optional<QString> ScriptedDialogs::nextFile() {
  if (files.empty()) return std::nullopt;
  auto answer = files.front();
  files.pop_front();
  return answer;
}

void ScriptedDialogs::showMessage(std::string_view text, std::string_view caption, vostrel::BoxIcon icon) {
  // For a message, the caption goes in title and the box text in text, with no filter.
  record({DialogCall::Kind::Message, QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
          QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), icon, {}});
}

std::optional<QString> ScriptedDialogs::chooseFileToOpen(const QString& title, const QString& filter,
                                                         const QString& proposedName) {
  // For file dialogs, the proposed name goes in text and the filter in filter.
  record({DialogCall::Kind::Open, title, proposedName, vostrel::BoxIcon::None, filter});
  return nextFile();
}

std::optional<QString> ScriptedDialogs::chooseFileToSave(const QString& title, const QString& filter,
                                                         const QString& proposedName) {
  record({DialogCall::Kind::Save, title, proposedName, vostrel::BoxIcon::None, filter});
  return nextFile();
}

bool ScriptedDialogs::askYesNo(const QString& text, const QString& caption, vostrel::BoxIcon icon) {
  record({DialogCall::Kind::Question, caption, text, icon, {}});
  if (answers.empty()) return false;
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}

std::vector<DialogCall> ScriptedDialogs::callsOf(DialogCall::Kind kind) const {
  std::vector<DialogCall> result;
  // The calls are kept in the order they were made.
  for (const DialogCall& call : calls) {
    if (call.kind == kind) result.push_back(call);
  }
  return result;
}

}  // namespace vostrel::gui::test
