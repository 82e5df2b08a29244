#pragma once
// A box that shows a hotkey and, once clicked (or Enter/Space pressed on it), records: while
// capturing it takes every key and mouse button of its window before anything else in the window
// sees them (shortcuts included) and reports them to its owner. Escape ends a capture; so does a
// click elsewhere in the window when the owner does not listen to ButtonPressed. Hiding the box
// ends a capture too. UI thread only.

#include "Platform/ObservableObject.h"

#include <QWidget>

class QLabel;
class QHBoxLayout;
class QToolButton;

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
    // Makes the box the whole of its parent, showing `glyph`, with a tool button reading
    // `actionText` as its action content; returns the button.
    QToolButton* FillParent(const QString& glyph, const QString& actionText);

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

// Keeps a box's capture box and action button in step with its view model: the capture state and
// text always, the placeholder where the view model has one, and the action button's visibility.
template <typename ViewModel>
void FollowViewModel(HotkeyCaptureBox* box, QWidget* action, ViewModel* viewModel,
                     bool (ViewModel::*actionVisible)() const) {
    const auto sync = [box, action, viewModel, actionVisible] {
        box->SetIsCapturing(viewModel->IsCapturing());
        box->SetText(viewModel->DisplayText());
        if constexpr (requires { viewModel->PlaceholderText(); }) box->SetPlaceholderText(viewModel->PlaceholderText());
        action->setVisible((viewModel->*actionVisible)());
    };
    QObject::connect(viewModel, &Platform::ObservableObject::PropertyChanged, box, sync);
    sync();
}

}  // namespace Lexiwand::Components::Hotkeys
