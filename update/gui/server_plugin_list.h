#pragma once
// The server plugin list window ("Обновление компонентов: Список плагинов
// доступных на сервере"): the server's tree from web.lst, "Загрузить все"
// (the full update) and "Отмена". It also runs the full update for the menu.
//
// Created hidden and kept for the whole run. It shows the tree read from the
// web.lst fetched when it was last closed and fetches a fresh one after every
// closing, so the first opening of a run shows an empty tree.
//
// The full update shows its progress (lines done of total, the URLs of the
// files in flight, decoded as ShownUrl shows them) and can be cancelled: no
// file starts after that, and those in flight are let end. Its failures are
// told in one box at the end; when a file was fetched the restart notice
// follows, and the caller is told that the program is to end. When none was
// (the list failed, every file failed, or a cancel came before the first),
// the box says so and the program goes on. The caller ends it once the call has returned:
// a window closed while a box is still to come would leave the program
// running without a window.

#include <filesystem>
#include <string>
#include <vector>

#include <QFont>
#include <QWidget>

#include "text/message_boxes.h"
#include "update/server_tree.h"
#include "update/update_client.h"

class QPushButton;
class QTreeWidget;

namespace vostrel {

namespace update_text {
inline constexpr const char* kCaption = "Обновление компонентов: Список плагинов доступных на сервере";
inline constexpr const char* kDownloadAll = "Загрузить все";
inline constexpr const char* kCancel = "Отмена";
inline constexpr const char* kRestart = "Необходимо перезагрузить программу";
inline constexpr const char* kNothingFetched = "Ни один файл не загружен. Перезагружать программу не нужно.";
// The full update's notice and the window's own, in the two spellings they have.
inline constexpr const char* kUpdateInfo = "Update Info";
inline constexpr const char* kWindowUpdateInfo = "Update info";
inline constexpr const char* kError = "Error";
inline constexpr const char* kProgressTitle = "Загрузка плагинов";
inline constexpr const char* kProgressCancel = "Прервать";
}  // namespace update_text

class ServerPluginList final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 418;
  static constexpr int kHeight = 370;
  static constexpr int kLeft = 35;
  static constexpr int kTop = 105;
  // The full update's progress window.
  static constexpr int kProgressWidth = 420;

  // Files go under `pluginsFolder`; web.lst is kept there as well.
  ServerPluginList(MessageBoxes& boxes, std::string baseUrl, std::filesystem::path pluginsFolder, const QFont& font,
                   QWidget* parent = nullptr);

  // Shows the window modally; returns once it has closed and web.lst has
  // been fetched (and the tree rebuilt when that worked). True when
  // "Загрузить все" fetched a file: the program is to end.
  [[nodiscard]] bool open();

  // The full update with its progress, its failures in one box, then the
  // restart notice; true then: the program is to end. When links.lst cannot
  // be fetched only its error is shown, and when no file was fetched the box
  // says so; the answer is false then.
  [[nodiscard]] bool fullUpdate();
  // "Загрузить все": the full update; when it fetched a file, the window
  // closed and its own restart notice, and open() then answers true. When it
  // fetched none the window stays open.
  void downloadAll();

  // The tree shown, as items.
  [[nodiscard]] std::vector<TreeItem> tree() const;
  [[nodiscard]] UpdateClient& client() { return m_client; }

 signals:
  void hidden();

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void fetchTree();
  void showTree(const std::vector<TreeItem>& items);

  MessageBoxes& m_boxes;
  UpdateClient m_client;
  std::filesystem::path m_plugins;
  QTreeWidget* m_tree = nullptr;
  QPushButton* m_downloadAll = nullptr;
  QPushButton* m_cancel = nullptr;
  bool m_downloadedAll = false;  // "Загрузить все" ran during this opening
};

// The text of a failed fetch of a list: the two messages of old for no
// Internet access and no connection (and for a server that never answered,
// with that reason), otherwise the URL and why, in Russian.
[[nodiscard]] std::string ListFailureText(const std::string& url, const DownloadResult& result);

// The one box after a full update that cancelled or lost files: how many were
// fetched, each URL that failed with why (in Russian), and how many more
// failed past those kept. Empty when there is nothing to say.
[[nodiscard]] std::string UpdateReport(const UpdateSummary& summary);

}  // namespace vostrel
