/*
 * Keeps two checkable cards in step with the stored mode and shows a delayed pop-up for the card
 * under the pointer. A click goes through SelectMode into the settings, and SyncFromSettings reads
 * the mode back to set both check marks; the "LexiwandMode" binding uses the same function.
 * Hovering runs separately: eventFilter records the card and starts the timer, whose timeout opens
 * the preview. Leaving, clicking, hiding and destruction all close it.
 */
#include "Core/Settings/Views/AppModeSwitcher.h"

#include "Core/Settings/SettingsController.h"
#include "Core/Settings/Views/SettingsObservable.h"
#include "Core/Settings/Views/ModePreviewPicture.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Lexiwand::Core::Settings::Views {

namespace {
constexpr int kTranslatorMode = 0;
constexpr int kDictionaryMode = 1;
constexpr int kEdgeMargin = 8;

QToolButton* NewCard(const QString& text, const char* name) {
    auto* card = new QToolButton;
    card->setObjectName(QString::fromLatin1(name));
    card->setText(text);
    card->setCheckable(true);
    card->setAutoRaise(false);
    card->setMinimumSize(180, 56);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return card;
}
}  // namespace

AppModeSwitcher::AppModeSwitcher(SettingsController& settings, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_translator(NewCard(SettingsText("AppMode_ScreenTranslator/Text", "Screen translator"), "TranslatorCard")),
      m_dictionary(NewCard(SettingsText("AppMode_PopupDictionary/Text", "Pop-up dictionary"), "DictionaryCard")),
      m_hoverTimer(new QTimer(this)),
      m_source(new SettingsObservable(settings, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_translator);
    layout->addWidget(m_dictionary);
    m_hoverTimer->setSingleShot(true);
    m_hoverTimer->setInterval(kHoverDelayMs);
    connect(m_hoverTimer, &QTimer::timeout, this, [this] {
        if (m_hovered) ShowPreview(m_hovered);
    });
    // The clicked signal comes from the user, not from setChecked, so SyncFromSettings can change
    // the check marks without storing the mode again.
    connect(m_translator, &QToolButton::clicked, this, [this] { SelectMode(kTranslatorMode); });
    connect(m_dictionary, &QToolButton::clicked, this, [this] { SelectMode(kDictionaryMode); });
    m_translator->installEventFilter(this);
    m_dictionary->installEventFilter(this);
    m_bindings.Add({"LexiwandMode"}, [this] { SyncFromSettings(); });
    m_bindings.Attach(m_source);
}

// Detaching first keeps a settings change from calling into an object being destroyed. The preview
// is a child of the window, not of this widget, so it would otherwise stay open.
AppModeSwitcher::~AppModeSwitcher() {
    m_bindings.Detach();
    ClosePreview();
}

// A stored mode other than 0 or 1 leaves both cards unchecked.
void AppModeSwitcher::SyncFromSettings() {
    const int mode = m_settings.LexiwandMode();
    m_translator->setChecked(mode == kTranslatorMode);
    m_dictionary->setChecked(mode == kDictionaryMode);
}

void AppModeSwitcher::SelectMode(int mode) {
    // The pointer still rests on the card after a click, so a pending timer would open the preview
    // afterwards.
    m_hoverTimer->stop();
    ClosePreview();
    m_settings.SetLexiwandMode(mode);
    // Clicking the checked card makes Qt uncheck it, while storing an equal mode raises no change.
    // This direct call restores the check mark in that case.
    SyncFromSettings();
}

bool AppModeSwitcher::eventFilter(QObject* watched, QEvent* event) {
    auto* card = qobject_cast<QToolButton*>(watched);
    if (card && (card == m_translator || card == m_dictionary)) {
        if (event->type() == QEvent::Enter) {
            m_hovered = card;
            m_hoverTimer->start();
        } else if (event->type() == QEvent::Leave) {
            m_hoverTimer->stop();
            m_hovered = nullptr;
            ClosePreview();
        }
    }
    // The events are only observed; the base result lets the cards handle them as usual.
    return QWidget::eventFilter(watched, event);
}

// The preview is a window of its own, so hiding this widget does not hide it.
void AppModeSwitcher::hideEvent(QHideEvent* event) {
    m_hoverTimer->stop();
    ClosePreview();
    QWidget::hideEvent(event);
}

// With a card at 600 of width 180, a preview of 360 and a window of 800, centring gives 510 and
// the right limit 800 - 360 - 8 = 432 wins. A card at 0 gives -90, raised to 8. In a window of 300
// the limit is -68, so the left edge is cut off.
int AppModeSwitcher::PreviewLeft(int cardLeft, int cardWidth, int previewWidth, int windowWidth) {
    return std::min(std::max(cardLeft + (cardWidth - previewWidth) / 2, kEdgeMargin), windowWidth - previewWidth - kEdgeMargin);
}

void AppModeSwitcher::ShowPreview(QToolButton* card) {
    ClosePreview();
    const bool translator = card == m_translator;
    auto* preview = new QFrame(window(), Qt::ToolTip | Qt::FramelessWindowHint);
    preview->setObjectName(QStringLiteral("ModePreview"));
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setAttribute(Qt::WA_ShowWithoutActivating);
    preview->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(preview);
    layout->addWidget(new ModePreviewPicture(!translator, QSize(340, 272)));
    auto* description = new QLabel(translator ? SettingsText("AppMode_ScreenTranslator_Desc", "Translates whole paragraphs on the screen and lays the translation over them.")
                                              : SettingsText("AppMode_PopupDictionary_Desc", "Outlines the words on the screen and opens a card with your dictionaries' entries for the word you point at."));
    description->setObjectName(QStringLiteral("ModePreviewText"));
    description->setWordWrap(true);
    description->setMaximumWidth(340);
    layout->addWidget(description);
    // The size must be settled before the position is computed, since PreviewLeft needs the final
    // width.
    preview->adjustSize();

    const QWidget* top = window();
    const QPoint cardInWindow = card->mapTo(top, QPoint(0, 0));
    const int left = PreviewLeft(cardInWindow.x(), card->width(), preview->width(), top->width());
    // The pop-up is a top-level window and moves in global coordinates, while the clamping was
    // done in window coordinates.
    preview->move(top->mapToGlobal(QPoint(left, cardInWindow.y() + card->height() + kEdgeMargin)));
    m_preview = preview;
    preview->show();
}

void AppModeSwitcher::ClosePreview() {
    // WA_DeleteOnClose deletes the frame later, so the pointer is cleared by hand to make
    // Preview() null at once.
    if (m_preview) m_preview->close();
    m_preview = nullptr;
}

}  // namespace Lexiwand::Core::Settings::Views
