#pragma once
// The real dialogs: QMessageBox and QFileDialog, owned by the main window
// once it exists (boxes shown before that have no owner).

#include <QPointer>
#include <QWidget>

#include "app/gui/dialogs.h"

namespace vostrel::gui {

class QtDialogs final : public Dialogs {
 public:
  void setOwner(QWidget* owner) override { m_owner = owner; }
  void showMessage(std::string_view text, std::string_view caption, BoxIcon icon) override;
  using Dialogs::chooseFileToOpen;
  std::optional<QString> chooseFileToOpen(const QString& title, const QString& filter,
                                          const QString& proposedName) override;
  std::optional<QString> chooseFileToSave(const QString& title, const QString& filter,
                                          const QString& proposedName) override;
  bool askYesNo(const QString& text, const QString& caption, BoxIcon icon) override;

 private:
  QPointer<QWidget> m_owner;
};

}  // namespace vostrel::gui
