#pragma once
// The hex viewer window: 14 rows of 16 bytes of the firmware image as offsets,
// hex cells and characters, with a scroll bar that moves row by row and a
// status bar describing the last block shown.
//
// Created hidden and kept for the whole run: closing it only hides it, and it
// keeps its scroll position and status texts while hidden. Every change of
// what is shown clears the three panes and draws the whole view again (see
// HexView for what a view contains).
//
// The window never assigns its own scroll position through the scroll bar's
// change handling: a position it sets (block view, start view) runs under a
// guard, so only the user's arrow presses and thumb drags start a plain view.

#include <QFont>
#include <QString>
#include <QWidget>
#include <array>

#include "hexview/hex_view.h"
#include "hexview/hex_block.h"

class QLabel;

namespace vostrel {

class HexPane;
class HexScrollBar;

class HexViewer : public QWidget {
  Q_OBJECT

 public:
  // Outer position and the client sizes of the controls.
  static constexpr int kLeft = 50;
  static constexpr int kTop = 50;
  static constexpr int kClientWidth = 652;  // up to the scroll bar's right edge
  static constexpr int kStatusPanelWidth = 150;

  // Status bar texts, before the values a block adds.
  static constexpr const char* kStartPrefix = "Block start: ";
  static constexpr const char* kEndPrefix = "Block end: ";
  static constexpr const char* kSizePrefix = "Block size: ";
  static constexpr const char* kPatchedPrefix = "Patched: ";

  // The fonts the view is drawn with, chosen once from what the system has.
  struct Fonts {
    QFont offset;     // row offsets and ordinary hex cells
    QFont blockCell;  // hex cells of block bytes
    QFont character;  // the text pane
  };

  explicit HexViewer(FirmwareImage& image, QWidget* parent = nullptr);
  ~HexViewer() override;

  // Shows the block view of `block` with its figures in the status bar.
  void doShowBlock(const HexBlock& block);
  // Shows the image from offset 0 (scroll position 0); the status bar keeps its texts.
  void doShowStart();
  // Hides the window; everything else stays as it is.
  void doHide();

  // What the panes show now, as numbers and texts.
  [[nodiscard]] const HexView& view() const noexcept { return m_view; }
  [[nodiscard]] const Fonts& fonts() const noexcept { return m_fonts; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showWindow();
  void ClearView();
  void DrawBlockView(std::uint32_t offset, const std::string& bytes);
  void DrawPlainView(int p);
  void paintView();
  void setScrollGuarded(int p);
  void onScrollChanged(int p);
  [[nodiscard]] int scrollMaximum() const;

  FirmwareImage& m_image;
  HexView m_view;
  Fonts m_fonts;
  HexPane* m_offsetPane = nullptr;
  HexPane* m_hexPane = nullptr;
  HexPane* m_textPane = nullptr;
  HexScrollBar* m_scrollBar = nullptr;
  std::array<QLabel*, 4> m_status{};
  bool m_scrollGuard = false;
  // Drawn texts, made once: "00" .. "FF" and the characters of 0 .. 255.
  std::array<QString, 256> m_hexTexts;
  std::array<QString, 256> m_charTexts;
};

}  // namespace vostrel
