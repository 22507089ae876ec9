#pragma once
// The splash's fade-out as numbers: from opaque (255), every step takes 10
// off the opacity; the step that would reach 0 or less sets 0 and ends the
// fade, 26 steps in all. The window runs one step every kStepMilliseconds.

namespace vostrel {

class SplashFade {
 public:
  static constexpr int kOpaque = 255;
  static constexpr int kStep = 10;
  static constexpr int kStepMilliseconds = 20;

  // Opaque and fading.
  void start() noexcept {
    m_opacity = kOpaque;
    m_fading = true;
  }
  // One step; false once the fade has ended (then it does nothing).
  bool step() noexcept {
    if (!m_fading) return false;
    m_opacity -= kStep;
    if (m_opacity <= 0) {
      m_opacity = 0;
      m_fading = false;
    }
    return m_fading;
  }

  // Ends the fade where it is.
  void stop() noexcept { m_fading = false; }

  [[nodiscard]] int opacity() const noexcept { return m_opacity; }
  [[nodiscard]] bool fading() const noexcept { return m_fading; }

 private:
  int m_opacity = kOpaque;
  bool m_fading = false;
};

}  // namespace vostrel
