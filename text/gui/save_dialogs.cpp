/*
 * Helpers on top of SaveDialogs. ChooseSaveTarget repeats the save dialog until the user picks a
 * new file or agrees to replace an existing one. ShowSaveFailure builds the text of a failed
 * save's warning box.
 */
#include "text/gui/save_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "text/file_problem.h"
#include "text/gui/qt_text.h"

namespace vostrel {

using gui::Utf8;

std::optional<QString> ChooseSaveTarget(SaveDialogs& dialogs, const QString& title, const QString& filter,
                                        const QString& proposedName) {
  QString proposal = proposedName;
  for (;;) {
    std::optional<QString> path = dialogs.chooseFileToSave(title, filter, proposal);
    // A cancel or a path to no existing file ends the loop at once.
    if (!path || !QFileInfo::exists(*path)) return path;
    // The question the platform's save dialog asks, in its own words.
    const QString question = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                                 .arg(QFileInfo(*path).fileName());
    if (dialogs.askYesNo(question, title, BoxIcon::Warning)) return path;
    // On No the dialog opens again proposing the refused path, so the user starts from the same
    // folder and name.
    proposal = *path;
  }
}

void ShowSaveFailure(SaveDialogs& dialogs, std::string_view headline, const QString& path, std::string_view problem,
                     std::error_code error, std::string_view caption) {
  // Gives e.g. "headline", a line with the path, an empty line, then "reason (system text)".
  const QString text = Utf8(headline) + QLatin1Char('\n') + QDir::toNativeSeparators(path) +
                       QLatin1String("\n\n") + Utf8(ExplainFileProblem(error, problem));
  dialogs.showMessage(text.toStdString(), caption, BoxIcon::Warning);
}

}  // namespace vostrel
