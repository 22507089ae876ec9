#include "update/gui/server_plugin_list.h"

#include <utility>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleFactory>
#include <QTreeWidget>

#include "platform/file_reader.h"
#include "platform/utf8_path.h"
#include "text/shown.h"
#include "text/gui/focus_mark.h"
#include "text/gui/qt_text.h"
#include "text/gui/tool_window.h"
#include "update/server_names.h"
#include "update/words_ru.h"

namespace vostrel {

using gui::Utf8;

namespace {

void AddItems(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<TreeItem>& items) {
  for (const TreeItem& item : items) {
    auto* shown = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    shown->setText(0, Utf8(item.text));
    // A text that may not fit is told in full by the tooltip.
    shown->setToolTip(0, shown->text(0));
    AddItems(shown, tree, item.children);
  }
}

std::vector<TreeItem> ItemsOf(const QTreeWidgetItem& parent) {
  std::vector<TreeItem> items;
  for (int i = 0; i < parent.childCount(); ++i) {
    const QTreeWidgetItem& child = *parent.child(i);
    items.push_back({child.text(0).toStdString(), ItemsOf(child)});
  }
  return items;
}

// The full update's progress. Escape and the close box ask to cancel, as
// the button does, instead of hiding the window while files are still coming.
class UpdateProgressDialog final : public QProgressDialog {
 public:
  using QProgressDialog::QProgressDialog;

 protected:
  void reject() override { emit canceled(); }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    emit canceled();
  }
};

}  // namespace

std::string ListFailureText(const std::string& url, const DownloadResult& result) {
  switch (result.outcome) {
    case DownloadOutcome::NoInternetAccess:
      return "I can not connect to Internet!";
    case DownloadOutcome::CannotConnect:
      return "Can't open URL!";
    case DownloadOutcome::NoAnswer:
      // The box of old, and why: the connection was made, the answer never came.
      return "Can't open URL!\n" + DescribeRu(result);
    default:
      return ShownUrl(url) + "\n" + Shown(DescribeRu(result));
  }
}

std::string UpdateReport(const UpdateSummary& summary) {
  std::vector<std::string> lines;
  if (summary.cancelled) {
    lines.push_back("Загрузка прервана. Загружено файлов: " + std::to_string(summary.fetched.size()));
  }
  if (!summary.failures.empty()) {
    if (!lines.empty()) lines.emplace_back();
    lines.emplace_back("Не загружено:");
    for (const UpdateFailure& failure : summary.failures) {
      lines.push_back(ShownUrl(failure.url) + ": " + Shown(UpdateFailureTextRu(failure)));
    }
    if (summary.failuresNotKept > 0) {
      lines.push_back("Не загружено ещё строк списка: " + std::to_string(summary.failuresNotKept));
    }
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
  return text;
}

ServerPluginList::ServerPluginList(MessageBoxes& boxes, std::string baseUrl, std::filesystem::path pluginsFolder,
                                   const QFont& font, QWidget* parent)
    : QWidget(parent, gui::kToolWindowFlags),
      m_boxes(boxes),
      m_client(std::move(baseUrl), pluginsFolder),
      m_plugins(std::move(pluginsFolder)) {
  setObjectName(QStringLiteral("serverPluginList"));
  gui::SetUpToolWindow(*this, Utf8(update_text::kCaption), font);
  setFixedSize(gui::kToolWindowFrame.clientSize(kWidth, kHeight));
  move(kLeft, kTop);

  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QStringLiteral("serverTree"));
  m_tree->setGeometry(0, 0, 410, 300);
  m_tree->setHeaderHidden(true);
  m_tree->setRootIsDecorated(true);
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tree->setAutoFillBackground(true);
  m_tree->setBackgroundRole(QPalette::Base);
  gui::MarkFocus(*m_tree);
  // The classic style draws the lines between items and the +/- buttons that
  // the other styles leave out.
  if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) {
    classic->setParent(m_tree);
    m_tree->setStyle(classic);
  }

  m_downloadAll = new QPushButton(Utf8(update_text::kDownloadAll), this);
  m_downloadAll->setObjectName(QStringLiteral("downloadAllButton"));
  m_downloadAll->setGeometry(90, 310, 85, 25);
  m_downloadAll->setAutoDefault(false);
  connect(m_downloadAll, &QPushButton::clicked, this, &ServerPluginList::downloadAll);

  m_cancel = new QPushButton(Utf8(update_text::kCancel), this);
  m_cancel->setObjectName(QStringLiteral("cancelButton"));
  m_cancel->setGeometry(235, 310, 65, 25);
  m_cancel->setAutoDefault(false);
  connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
}

bool ServerPluginList::open() {
  m_downloadedAll = false;
  setWindowModality(Qt::ApplicationModal);
  {
    QEventLoop loop;
    connect(this, &ServerPluginList::hidden, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    loop.exec();
  }
  fetchTree();
  return m_downloadedAll;
}

void ServerPluginList::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) emit hidden();
}

void ServerPluginList::fetchTree() {
  const std::string url = m_client.baseUrl() + "web.lst";
  const DownloadResult result = m_client.download(url, m_plugins / "web.lst");
  if (!result.ok()) {
    m_boxes.showMessage(ListFailureText(url, result), update_text::kError, BoxIcon::None);
    return;
  }
  // A file that cannot be read counts as empty.
  std::string bytes;
  (void)ReadWholeFile(m_plugins / "web.lst", bytes);
  showTree(BuildServerTree(bytes));
}

void ServerPluginList::showTree(const std::vector<TreeItem>& items) {
  m_tree->clear();
  AddItems(nullptr, m_tree, items);
}

std::vector<TreeItem> ServerPluginList::tree() const { return ItemsOf(*m_tree->invisibleRootItem()); }

bool ServerPluginList::fullUpdate() {
  UpdateProgressDialog progress(isVisible() ? this : parentWidget());
  progress.setObjectName(QStringLiteral("updateProgress"));
  progress.setWindowTitle(Utf8(update_text::kProgressTitle));
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setMinimumDuration(0);
  // One width whatever the URL: the URL gives way instead.
  progress.setFixedWidth(kProgressWidth);
  auto* label = new QLabel;
  label->setObjectName(QStringLiteral("updateProgressText"));
  label->setAlignment(Qt::AlignCenter);
  progress.setLabel(label);
  // A cancel lets the files in flight end: the window stays as it is
  // meanwhile, its button off. (QProgressDialog's own cancel would hide it at
  // once and show it again for the next change.)
  auto* cancel = new QPushButton(Utf8(update_text::kProgressCancel));
  cancel->setObjectName(QStringLiteral("updateProgressCancel"));
  progress.setCancelButton(cancel);
  // The dialog made this connection by name; it is taken off by name.
  QObject::disconnect(&progress, SIGNAL(canceled()), &progress, SLOT(cancel()));
  bool cancelled = false;
  QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&cancelled, cancel] {
    cancelled = true;
    cancel->setEnabled(false);
  });
  progress.show();
  // The count, then each URL in flight on a line of its own.
  const auto showText = [&progress, label](const QString& count, const std::vector<std::string>& urls) {
    QStringList lines;
    if (!count.isEmpty()) lines.push_back(count);
    for (const std::string& url : urls) {
      lines.push_back(label->fontMetrics().elidedText(Utf8(ShownUrl(url)), Qt::ElideMiddle,
                                                      label->contentsRect().width()));
    }
    progress.setLabelText(lines.join(QLatin1Char('\n')));
  };
  showText(QString(), {m_client.baseUrl() + "links.lst"});
  QCoreApplication::processEvents();

  m_client.onProgress = [&](const UpdateProgress& step) {
    showText(QStringLiteral("%1 / %2").arg(step.done).arg(step.total), step.inFlight);
    progress.setMaximum(static_cast<int>(step.total));
    // Last: a modal dialog serves events in setValue, and paints the label set.
    progress.setValue(static_cast<int>(step.done));
    QCoreApplication::processEvents();
    return !cancelled;
  };
  // A slow file does not freeze the window; a cancel still waits for the
  // files in flight.
  m_client.whileFetching = [] { QCoreApplication::processEvents(); };
  const UpdateSummary summary = m_client.fullUpdate();
  m_client.onProgress = nullptr;
  m_client.whileFetching = nullptr;
  progress.hide();

  if (summary.treeBusy) {
    m_boxes.showMessage(TreeBusyTextRu(Utf8FromPath(m_client.pluginsFolder())), update_text::kError, BoxIcon::Warning);
    return false;
  }
  if (!summary.listFetched) {
    m_boxes.showMessage(ListFailureText(m_client.baseUrl() + "links.lst", summary.list), update_text::kError,
                        BoxIcon::None);
    return false;
  }
  std::string report = UpdateReport(summary);
  // Nothing on disk changed: no restart, so that nothing open is lost.
  const bool restart = !summary.fetched.empty();
  if (!restart) report += (report.empty() ? "" : "\n\n") + std::string(update_text::kNothingFetched);
  if (!report.empty()) {
    // A cancel alone is news, not an error.
    const bool failed = !summary.failures.empty();
    m_boxes.showMessage(report, failed ? update_text::kError : update_text::kUpdateInfo,
                        failed ? BoxIcon::Warning : BoxIcon::Information);
  }
  if (!restart) return false;
  m_boxes.showMessage(update_text::kRestart, update_text::kUpdateInfo, BoxIcon::None);
  return true;
}

void ServerPluginList::downloadAll() {
  // Nothing fetched: the window stays and the program goes on.
  if (!fullUpdate()) return;
  m_downloadedAll = true;
  close();
  m_boxes.showMessage(update_text::kRestart, update_text::kWindowUpdateInfo, BoxIcon::None);
}

}  // namespace vostrel
