/*
 * Provides the message boxes and file dialogs through Qt, each run modally over m_owner. The icon
 * kinds are mapped to Qt's icons, and both file choices share one helper that sets the filter,
 * proposes a name and returns the first selected file, or nothing when the dialog is cancelled.
 */
#include "app/gui/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "text/gui/qt_text.h"

namespace vostrel::gui {

namespace {

QMessageBox::Icon ToQt(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::Warning:
      return QMessageBox::Warning;
    case BoxIcon::None:
      break;
  }
  // BoxIcon::None, or any value not handled above, gives a box without an icon.
  return QMessageBox::NoIcon;
}

std::optional<QString> RunFileDialog(QFileDialog& dialog, const QString& filter, const QString& proposedName) {
  dialog.setNameFilter(filter);
  // An empty proposed name leaves the dialog's default selection.
  if (!proposedName.isEmpty()) dialog.selectFile(proposedName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  // An accepted dialog with no file selected is treated as cancelled.
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}

}  // namespace

void QtDialogs::showMessage(std::string_view text, std::string_view caption, BoxIcon icon) {
  // The caption and text are converted from UTF-8; the box has only an Ok button.
  QMessageBox box(ToQt(icon), Utf8(caption), Utf8(text), QMessageBox::Ok, m_owner);
  box.exec();
}

std::optional<QString> QtDialogs::chooseFileToOpen(const QString& title, const QString& filter,
                                                   const QString& proposedName) {
  QFileDialog dialog(m_owner, title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Only an existing file can be accepted.
  dialog.setFileMode(QFileDialog::ExistingFile);
  return RunFileDialog(dialog, filter, proposedName);
}

std::optional<QString> QtDialogs::chooseFileToSave(const QString& title, const QString& filter,
                                                   const QString& proposedName) {
  QFileDialog dialog(m_owner, title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The dialog does not ask before overwriting; the caller gets the path without confirmation.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  return RunFileDialog(dialog, filter, proposedName);
}

bool QtDialogs::askYesNo(const QString& text, const QString& caption, BoxIcon icon) {
  QMessageBox box(ToQt(icon), caption, text, QMessageBox::Yes | QMessageBox::No, m_owner);
  // No is the default, so pressing Enter answers No.
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace vostrel::gui
