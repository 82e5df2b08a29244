#pragma once
// A box that shows a hotkey and, once clicked (or Enter/Space pressed on it), records: while
// capturing it takes every key and mouse button of its window before anything else in the window
// sees them (shortcuts included) and reports them to its owner. Escape ends a capture; so does a
// click elsewhere in the window when the owner does not listen to ButtonPressed. Hiding the box
// ends a capture too. UI thread only.

#include <QWidget>

class QLabel;
class QHBoxLayout;

namespace Lexiwand::Components::Hotkeys {

class HotkeyCaptureBox : public QWidget {
    Q_OBJECT
public:
    explicit HotkeyCaptureBox(QWidget* parent = nullptr);
    ~HotkeyCaptureBox() override;

    QString Glyph() const;
    void SetGlyph(const QString& glyph);
    QString Text() const;
    void SetText(const QString& text);
    QString PlaceholderText() const;
    void SetPlaceholderText(const QString& text);
    // Shown at the end of the box (a reset or clear button); the box takes ownership.
    QWidget* ActionContent() const { return m_actionContent; }
    void SetActionContent(QWidget* content);
    bool IsCapturing() const { return m_capturing; }
    void SetIsCapturing(bool capturing);

signals:
    void IsCapturingChanged(bool capturing);
    // Raised only while capturing; keys are virtual-key codes.
    void KeyPressed(int virtualKey);
    void KeyReleased(int virtualKey);
    void ButtonPressed(Qt::MouseButton button);
    void ButtonReleased(Qt::MouseButton button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool InOurWindow(QObject* watched) const;
    void UpdateTexts();

    QLabel* m_glyph;
    QLabel* m_text;
    QLabel* m_placeholder;
    QLabel* m_indicator;
    QHBoxLayout* m_layout;
    QWidget* m_actionContent = nullptr;
    bool m_capturing = false;
};

}  // namespace Lexiwand::Components::Hotkeys
