#pragma once
// Two cards for the setting "LexiwandMode": the screen translator (0) and the pop-up dictionary
// (1). Clicking a card stores its mode; clicking the checked card keeps it checked. Resting the
// pointer on a card for 350 ms shows a preview below it (the mode's description, and its animation
// when the package has one), kept 8 pixels inside the window. Follows changes of the mode made
// elsewhere (the tray menu, onboarding). UI thread only; the settings must outlive the control.

#include "Components/BindingTable.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QTimer;
class QToolButton;

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Core::Settings::Views {

class SettingsObservable;

class AppModeSwitcher : public QWidget {
public:
    static constexpr int kHoverDelayMs = 350;

    explicit AppModeSwitcher(SettingsController& settings, QWidget* parent = nullptr);
    ~AppModeSwitcher() override;

    QToolButton* TranslatorCard() const { return m_translator; }
    QToolButton* DictionaryCard() const { return m_dictionary; }
    // The preview pop-up while it is open, else null.
    QFrame* Preview() const { return m_preview; }

    void SyncFromSettings();
    void SelectMode(int mode);
    void ShowPreview(QToolButton* card);
    void ClosePreview();
    // The pop-up's left edge in window coordinates for a card at `cardLeft` of width `cardWidth`:
    // centred under the card and kept 8 pixels inside a window `windowWidth` wide; the right edge
    // wins when the window is too narrow.
    static int PreviewLeft(int cardLeft, int cardWidth, int previewWidth, int windowWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    SettingsController& m_settings;
    QToolButton* m_translator;
    QToolButton* m_dictionary;
    QTimer* m_hoverTimer;
    QPointer<QToolButton> m_hovered;
    QPointer<QFrame> m_preview;
    SettingsObservable* m_source;
    Components::BindingTable m_bindings;
};

}  // namespace Lexiwand::Core::Settings::Views
