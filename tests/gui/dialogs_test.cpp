// The real dialogs and the look of the menus.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <new>
#include <stdexcept>

#include "app/gui/gradient_menu_style.h"
#include "app/gui/guarded.h"
#include "app/gui/qt_dialogs.h"
#include "tests/gui/window_test.h"
#include "tests/support/recording_boxes.h"

namespace vostrel::gui::test {
namespace {

// Calls `act` on the modal dialog once it is open.
template <class Dialog>
void WhenOpen(const std::function<void(Dialog&)>& act) {
  // The timer has no parent and polls every 20 ms because the dialog call that follows blocks in
  // its own modal event loop. Its timeouts still arrive inside that loop, so the lambda finds the
  // dialog once it is shown.
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    // Ticks before the dialog exists or is visible wait for the next tick. A modal widget of
    // another type gives nullptr from qobject_cast and is passed over too.
    if (dialog == nullptr || !dialog->isVisible()) return;
    // Stopped before act runs, so this callback acts on one dialog only and never on a later one
    // of the same type in the same test.
    timer->stop();
    timer->deleteLater();
    act(*dialog);
  });
  timer->start();
}

// Removes the '&' mnemonic markers and sorts the labels, so the comparison holds whatever the
// shortcuts or the layout order. For example, "&Yes" becomes "Yes", and "Да" sorts before "Нет".
QStringList ButtonTexts(QMessageBox& box) {
  QStringList texts;
  for (QAbstractButton* button : box.buttons()) texts << button->text().remove(QLatin1Char('&'));
  texts.sort();
  return texts;
}

// For each icon, leading spaces in the caption and the newline and indent in the text must come
// through unchanged, with OK as the only button.
TEST(QtDialogsTest, MessageBoxShowsTextCaptionIconAndOk) {
  struct Case {
    vostrel::BoxIcon icon;
    QMessageBox::Icon expected;
  };
  for (const Case c : {Case{vostrel::BoxIcon::None, QMessageBox::NoIcon},
                       Case{vostrel::BoxIcon::Information, QMessageBox::Information},
                       Case{vostrel::BoxIcon::Warning, QMessageBox::Warning}}) {
    SCOPED_TRACE(static_cast<int>(c.icon));
    QtDialogs dialogs;
    QString title;
    QString text;
    QMessageBox::Icon icon{};
    QStringList buttons;
    WhenOpen<QMessageBox>([&](QMessageBox& box) {
      title = box.windowTitle();
      text = box.text();
      icon = box.icon();
      buttons = ButtonTexts(box);
      // Clicking the only button closes the box so that showMessage returns. Without it the test
      // would wait in the modal loop.
      box.buttons().first()->click();
    });
    // Called after WhenOpen, so the polling timer is already running when showMessage blocks.
    dialogs.showMessage("Первая строка\n    вторая", "  Заголовок", c.icon);
    EXPECT_EQ(title, QStringLiteral("  Заголовок"));
    EXPECT_EQ(text, QStringLiteral("Первая строка\n    вторая"));
    EXPECT_EQ(icon, c.expected);
    EXPECT_EQ(buttons, QStringList({QStringLiteral("OK")}));
  }
}

// The expected labels Да and Нет rely on the Qt translation installed in the test main.
TEST(QtDialogsTest, QuestionAnswersYesOrNoInRussianWithItsIcon) {
  struct Case {
    bool yes;
    vostrel::BoxIcon icon;
    QMessageBox::Icon expected;
  };
  for (const Case c : {Case{true, vostrel::BoxIcon::Warning, QMessageBox::Warning},
                       Case{false, vostrel::BoxIcon::Warning, QMessageBox::Warning},
                       Case{true, vostrel::BoxIcon::None, QMessageBox::NoIcon}}) {
    SCOPED_TRACE(c.yes);
    QtDialogs dialogs;
    QStringList buttons;
    QMessageBox::Icon icon{};
    WhenOpen<QMessageBox>([&](QMessageBox& box) {
      buttons = ButtonTexts(box);
      icon = box.icon();
      // The clicked standard button decides what askYesNo returns.
      box.button(c.yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    EXPECT_EQ(dialogs.askYesNo(QStringLiteral("Заменить?"), QStringLiteral("Сохранить как:"), c.icon), c.yes);
    EXPECT_EQ(buttons, QStringList({QStringLiteral("Да"), QStringLiteral("Нет")}));
    EXPECT_EQ(icon, c.expected);
  }
}

// A cancelled open gives nullopt. The name field shows only the file part of the proposed path. A
// bare proposed name for a save still comes back as the full path that was chosen.
TEST(QtDialogsTest, FileDialogsOfferTheirFileTypeAndTheProposedName) {
  TempFolder folder;
  const QString existing = folder.write(QStringLiteral("firmware.bin"), "x");
  const QString plugin = folder.write(QStringLiteral("plugin.vrx"), "[Plugin]");
  struct Case {
    const char* name;
    bool save;
    QString proposed;
    std::optional<QString> choose;  // nothing: cancel
    // Open cases that keep this default go through the open overload without a filter. The filter
    // check then expects that overload's dialog to show this same text.
    QString filter = QStringLiteral("All (*)");
  };
  const Case cases[] = {
      {"open", false, existing, existing},
      {"open cancelled", false, QStringLiteral("Main File"), std::nullopt},
      {"open a plugin", false, plugin, plugin, QStringLiteral("VRX Plugins (*.vrx)")},
      {"save", true, folder.path(QStringLiteral("Main_A_B_patched.bin")),
       folder.path(QStringLiteral("Main_A_B_patched.bin"))},
      {"save over a file", true, existing, existing},
      {"save a plugin", true, QStringLiteral("plugin.vrx"), folder.path(QStringLiteral("plugin.vrx")),
       QStringLiteral("VRX Plugins (*.vrx)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QtDialogs dialogs;
    QString title;
    QStringList filters;
    QString proposedText;
    bool saving = false;
    WhenOpen<QFileDialog>([&](QFileDialog& dialog) {
      title = dialog.windowTitle();
      filters = dialog.nameFilters();
      saving = dialog.acceptMode() == QFileDialog::AcceptSave;
      // If no child with this name exists, proposedText stays empty and the check against the
      // proposed file name below fails.
      if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) proposedText = name->text();
      if (c.choose) {
        dialog.selectFile(*c.choose);
        QMetaObject::invokeMethod(&dialog, "accept");
      } else {
        dialog.reject();
      }
    });
    const QString dialogTitle = QStringLiteral("Заголовок");
    // Save always takes a filter. Open uses the overload without one for the all-files filter, so
    // both open overloads are exercised.
    const std::optional<QString> answer =
        c.save ? dialogs.chooseFileToSave(dialogTitle, c.filter, c.proposed)
        : c.filter == QLatin1String(Dialogs::kAllFilesFilter) ? dialogs.chooseFileToOpen(dialogTitle, c.proposed)
                                                                : dialogs.chooseFileToOpen(dialogTitle, c.filter, c.proposed);
    EXPECT_EQ(title, dialogTitle);
    EXPECT_EQ(filters, QStringList({c.filter}));
    EXPECT_EQ(saving, c.save);
    // Only the name part is expected: "Main File" stays "Main File", and the full save path gives
    // "Main_A_B_patched.bin".
    EXPECT_EQ(proposedText, QFileInfo(c.proposed).fileName());
    EXPECT_EQ(answer, c.choose) << "a save over a file is not asked about here";
  }
}

// The menus' own drawing: the base colour at the left edge, white at the
// right, the highlight under the mouse.
TEST(MenuStyleTest, EntriesRunFromTheBaseColourToWhite) {
  // Every colour check reads only the red channel of pixels on one row, two pixels below the
  // entry's top.
  for (const QColor base : {GradientMenuStyle::kSilver, GradientMenuStyle::kGrey}) {
    SCOPED_TRACE(base.name().toStdString());
    GradientMenuStyle style(base);
    QMenu menu;
    menu.setStyle(&style);
    QAction* first = menu.addAction(QStringLiteral("Открыть              O"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Выход                  Q"));
    menu.popup(QPoint(10, 10));
    // popup does not wait for the menu to appear, so geometry and grabs are taken only after it is
    // exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QRect entry = menu.actionGeometry(first);
    EXPECT_EQ(entry.height(), GradientMenuStyle::kEntryHeight);

    QImage picture = menu.grab().toImage();
    const int y = entry.top() + 2;
    // The tolerance of 4 lets the leftmost column already be one step into the gradient.
    EXPECT_NEAR(QColor(picture.pixel(entry.left(), y)).red(), base.red(), 4);
    EXPECT_EQ(QColor(picture.pixel(entry.right(), y)), QColor(Qt::white));
    // A middle value strictly between the base and 255 shows a gradient rather than a split into
    // two colours.
    const int middle = QColor(picture.pixel(entry.left() + entry.width() / 2, y)).red();
    EXPECT_GT(middle, base.red());
    EXPECT_LT(middle, 255);

    // Making the first entry active repaints it with the highlight, which must now cover the right
    // end that was white before.
    menu.setActiveAction(first);
    picture = menu.grab().toImage();
    EXPECT_EQ(QColor(picture.pixel(entry.right() - 3, y)), menu.palette().color(QPalette::Active, QPalette::Highlight));
    menu.close();
  }
}

// What a window's slot throws ends in a box, never in the end of the program.
TEST(GuardedTest, WhatTheWorkThrowsIsShownInABox) {
  struct Case {
    std::string name;
    std::function<void()> work;
    std::vector<std::string> texts;  // of the boxes shown
  };
  const Case cases[] = {
      {"nothing thrown", [] {}, {}},
      {"memory ran out", [] { throw std::bad_alloc(); }, {guard_text::kNoMemory}},
      {"an error", [] { throw std::runtime_error("disk on fire"); }, {std::string(guard_text::kFailed) + "\ndisk on fire"}},
      {"anything else", [] { throw 42; }, {guard_text::kFailed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vostrel::test::RecordingBoxes boxes;
    bool ran = false;
    // Guarded must return normally in every case; reaching the checks below shows that nothing
    // escaped it.
    Guarded(boxes, [&] {
      ran = true;
      c.work();
    });
    EXPECT_TRUE(ran);
    std::vector<std::string> texts;
    for (const auto& box : boxes.shown) {
      texts.push_back(box.text);
      EXPECT_EQ(box.caption, guard_text::kCaption);
      EXPECT_EQ(box.icon, vostrel::BoxIcon::Warning);
    }
    // Compared as a whole list: no box when nothing is thrown, exactly one box otherwise.
    EXPECT_EQ(texts, c.texts);
  }
}

}  // namespace
}  // namespace vostrel::gui::test
