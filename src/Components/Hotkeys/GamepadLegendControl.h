#pragma once
// A legend of the four gamepad buttons the overlay uses (open, back, save word, play audio). Each
// button's symbol exists twice: as a lettered glyph (A, B, X, Y) and as a drawn shape (cross,
// circle, square, triangle); the shapes show while a PlayStation pad is connected, the glyphs
// otherwise. While on screen it looks at the connected pads every 3 s and touches its widgets only
// when the layout changed. Disabled (say with its settings card) it greys out to 40 % opacity.
// UI thread only.

#include "Core/Input/Gamepad/GamepadButton.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

class QGraphicsOpacityEffect;
class QTimer;

namespace Lexiwand::Components::Hotkeys {

class GamepadLegendControl : public QWidget {
    Q_OBJECT
public:
    using LayoutDetector = std::function<Core::Input::Gamepad::GamepadLayout()>;
    static constexpr int kIntervalMs = 3000;

    // detect names the connected pads' layout (GamepadLayoutProbe::Detect when empty).
    explicit GamepadLegendControl(LayoutDetector detect = {}, QWidget* parent = nullptr);

    void ApplyLayout();
    void ApplyEnabledLook();
    bool ShowsShapes() const { return m_showsShapes; }
    double Opacity() const;
    bool IsWatching() const;
    // The names of the symbols on show, in legend order ("A" … or "Cross" …).
    QStringList VisibleSymbols() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    LayoutDetector m_detect;
    QTimer* m_timer;
    QGraphicsOpacityEffect* m_opacity;
    std::array<QWidget*, 4> m_glyphs{};
    std::array<QWidget*, 4> m_shapes{};
    bool m_showsShapes = false;
};

}  // namespace Lexiwand::Components::Hotkeys
