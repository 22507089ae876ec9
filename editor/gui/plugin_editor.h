#pragma once
// The plugin editor window ("Создание патчей .vrx"): twelve labelled fields,
// the Multi check box that shows the three fields of a second change, the
// Создать button that writes the plugin file (see editor/plugin_writer.h)
// and the Открыть button that reads one into the fields (see
// editor/opened_plugin.h). It also takes a plugin made from two firmware
// images.
//
// A plugin whose changes the fields cannot hold (more than two of them, or
// texts that are not hex) keeps them as written: the change fields then show
// where it starts, disabled with the check box, and a save writes the
// description fields followed by the kept change lines byte for byte, so
// what a patch run refuses in them stays refused. Opening a plugin the
// fields hold ends that.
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
#include "editor/opened_plugin.h"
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
inline constexpr const char* kOpen = "Открыть";
inline constexpr const char* kOpenTitle = "Открытие плагина";
inline constexpr const char* kNotOpened = "Плагин не открыт";
inline constexpr const char* kNotOpenedCaption = "Ошибка открытия";
inline constexpr const char* kNoSection = "В файле нет раздела [Plugin]: это не плагин";
inline constexpr const char* kKeptCaption = "Изменения плагина";
inline constexpr const char* kKeptCount = "Изменений в плагине: ";
inline constexpr const char* kKept =
    "Поля окна вмещают два изменения в шестнадцатеричном виде, поэтому изменения этого плагина "
    "сохраняются в файл такими, как есть: поля смещений и данных показывают его начало и не правятся.\n"
    "Тексты полей от «Автор:» до «Прошивка:» заменяют заголовок плагина.";
inline constexpr const char* kOriginalTitle = "Исходная прошивка";
inline constexpr const char* kPatchedTitle = "Пропатченная прошивка";
inline constexpr const char* kFromImagesCaption = "Плагин из двух прошивок";
inline constexpr const char* kNoPlugin = "Плагин не создан";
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

  // Whether the plugin shown keeps changes the fields cannot hold.
  [[nodiscard]] bool keepsChanges() const { return !m_keptChanges.empty(); }

  // The Создать button's command: shows what the plugin checker finds in
  // the file it is about to write (the save goes on all the same), asks
  // where, then writes that file.
  void create();

  // The Открыть button's command: asks for a plugin file and shows it. A
  // file that cannot be read, or is no plugin, is reported and changes
  // nothing.
  void openPlugin();

  // Asks for the original and the patched firmware and shows the plugin
  // that turns the one into the other; true when it is shown. What diff
  // refuses is reported and changes nothing; a cancelled dialog changes
  // nothing either.
  bool makeFromTwoFirmwares();

 signals:
  void hidden();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void applyLayout();
  void hexTextChanged(std::size_t row, const QString& text);
  void showFindings(const EditorTexts& texts);
  // Shows `plugin` in the fields; the next save proposes `saveName`.
  void showPlugin(const OpenedPlugin& plugin, const QString& saveName);

  SaveDialogs& m_dialogs;
  std::array<QLabel*, kEditorRows.size()> m_labels{};
  std::array<QLineEdit*, kEditorRows.size()> m_fields{};
  std::array<HexFieldText, kEditorRows.size()> m_lastGood{};  // of the hex rows
  QCheckBox* m_multiBox = nullptr;
  QPushButton* m_createButton = nullptr;
  QPushButton* m_openButton = nullptr;
  bool m_restoring = false;  // while a refused text is put back, or a plugin's texts are shown
  QString m_saveName;
  QString m_openName;                               // what the next open dialog proposes
  std::array<QString, 2> m_firmwareNames;           // likewise for the two firmwares
  std::string m_keptChanges;                        // see OpenedPlugin::keptChanges
};

}  // namespace vostrel
