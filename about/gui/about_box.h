#pragma once
// The About box (" About"): the greeting with the login name read at start,
// the version, the program's title drawn rising at 20 degrees with a navy
// shadow, two credit links that turn maroon under the mouse and open their
// site in the default browser, and "Ok". Modal; closing only hides it, and
// it keeps the texts set at start.
//
// Layout: the controls sit at fixed positions in a client area sized as the
// 175 x 297 tool window leaves it under Windows' classic frame.

#include <functional>
#include <string_view>

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QUrl>

#include "about/about_text.h"
#include "text/gui/tool_window.h"

class QLabel;
class QPushButton;

namespace vostrel {

namespace about_text {
inline constexpr const char* kCaption = " About";
inline constexpr const char* kTitle = "Vostrel";
inline constexpr const char* kAuthorCredit = "Команда Vostrel";
inline constexpr const char* kSupportPrefix = "Сайт: ";
inline constexpr const char* kOk = "Ok";
}  // namespace about_text

class AboutBox final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 175;
  static constexpr int kHeight = 297;
  static constexpr int kTitleAngle = 20;  // degrees, rising to the right
  static constexpr int kShadowDepth = 2;
  static constexpr QColor kShadow{0, 0, 128};
  static constexpr QColor kHover{128, 0, 0};
  // The client area the tool window's frame leaves.
  [[nodiscard]] static constexpr QSize ClientSize() { return gui::kToolWindowFrame.clientSize(kWidth, kHeight); }

  // The sites of the two credit links (build settings).
  [[nodiscard]] static QUrl AuthorSite();
  [[nodiscard]] static QUrl SupportSite();

  using UrlOpener = std::function<void(const QUrl&)>;

  // `font` is the program's window font; `openUrl` opens a credit link's
  // site (the default browser unless a test says else).
  explicit AboutBox(const QFont& font, QWidget* parent = nullptr, UrlOpener openUrl = {});

  // At program start, once: the greeting for `loginName` and the version.
  void startUp(std::string_view loginName);

 private:
  QLabel* m_greeting = nullptr;
  QLabel* m_version = nullptr;
};

}  // namespace vostrel
