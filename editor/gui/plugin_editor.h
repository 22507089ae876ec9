#pragma once
// The plugin editor window ("Создание патчей .vrx"): twelve labelled fields,
// the Multi check box that shows the three fields of a second change, and the
// Создать button that writes the plugin file (see editor/plugin_writer.h).
//
// Created hidden and kept for the whole run: closing it only hides it, and it
// keeps its fields, the check box and the name last saved to. The hex fields
// (offset, search and replace data) keep to the input rule of
// editor/hex_input.h after every change of their text.
//
// Layout: the controls sit at fixed positions in a client area sized as the
// 341-wide window leaves it under Windows' classic frame (see kFrame).

#include <array>
#include <cstddef>

#include <QFont>
#include <QString>
#include <QWidget>

#include "editor/hex_input.h"
#include "editor/plugin_writer.h"
#include "text/gui/save_dialogs.h"
#include "text/gui/tool_window.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vostrel {

namespace editor_text {
inline constexpr const char* kCaption = "Создание патчей .vrx";
inline constexpr const char* kMultiTip = "Для патчей, включающих в себя несколько изменений";
inline constexpr const char* kCreate = "Создать";
inline constexpr const char* kSaveTitle = "Сохранение плагина";
inline constexpr const char* kFilter = "VRX Plugins (*.vrx)";
inline constexpr const char* kFirstName = "plugin.vrx";
inline constexpr const char* kNotSaved = "Плагин не сохранён в файл";
inline constexpr const char* kNotSavedCaption = "Ошибка сохранения";
inline constexpr const char* kFindings = "Замечания к плагину (он сохраняется и с ними):";
inline constexpr const char* kFindingsCaption = "Проверка плагина";
}  // namespace editor_text

class PluginEditor final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 341;
  static constexpr int kHeight = 295;
  static constexpr int kMultiHeight = 430;
  // A tool window drawn with the main window's frame, without a menu bar (a
  // tool window's title bar is smaller there, but the main window's numbers
  // keep the two alike).
  static constexpr gui::ClassicFrame kFrame{.border = 3, .titleBar = 19};

  // `font` is the program's window font; dialogs answer the save questions.
  PluginEditor(SaveDialogs& dialogs, const QFont& font, QWidget* parent = nullptr);

  // Shows the window modally and returns once the user has closed it.
  void open();

  [[nodiscard]] bool multi() const;
  // The fields' texts, in row order.
  [[nodiscard]] EditorTexts texts() const;
  // The name the next save dialog proposes.
  [[nodiscard]] const QString& saveName() const { return m_saveName; }

  // The Создать button's command: shows what the plugin checker finds in
  // the plugin (the save goes on all the same), asks where, then writes the
  // file.
  void create();

 signals:
  void hidden();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void applyLayout();
  void hexTextChanged(std::size_t row, const QString& text);
  void showFindings();

  SaveDialogs& m_dialogs;
  std::array<QLabel*, kEditorRows.size()> m_labels{};
  std::array<QLineEdit*, kEditorRows.size()> m_fields{};
  std::array<HexFieldText, kEditorRows.size()> m_lastGood{};  // of the hex rows
  QCheckBox* m_multiBox = nullptr;
  QPushButton* m_createButton = nullptr;
  bool m_restoring = false;  // while a refused text is put back
  QString m_saveName;
};

}  // namespace vostrel
