#include "Components/AiReportDialog.h"

#include "Components/DialogHost.h"
#include "Core/Settings/SettingsController.h"
#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace Lexiwand::Components {

namespace {
struct Overlay {
    std::function<QWidget*()> window;
    AiReportDialog::KeysPause pauseKeys;
};

Overlay& Installed() {
    static Overlay overlay;
    return overlay;
}

// Lets the window take the focus or refuse it; a shown window is shown again, since changing its
// flags hides it.
void SetRefusesFocus(QWidget* window, bool refuses) {
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowDoesNotAcceptFocus, refuses);
    if (visible) window->show();
}
}  // namespace

AiReportDialog::AiReportDialog(QString lookupDetails, QWidget* parent)
    : FeedbackDialog("AiReportDialog_Title", "AiReportDialog_MessagePlaceholder", parent),
      m_details(std::move(lookupDetails)),
      m_detailsText(new QLabel(m_details)) {
    setObjectName(QStringLiteral("AiReportDialog"));
    auto* header = new QLabel(Platform::LocalizedText("AiReportDialog_LookupInfoHeader", "AiReportDialog_LookupInfoHeader"));
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    m_detailsText->setObjectName(QStringLiteral("LookupDetails"));
    m_detailsText->setTextFormat(Qt::PlainText);
    m_detailsText->setWordWrap(true);
    m_detailsText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detailsText->setStyleSheet(QStringLiteral("QLabel { color: palette(placeholder-text); }"));
    Body()->addWidget(header);
    Body()->addWidget(m_detailsText);
}

QString AiReportDialog::FormatLookupInfo(const LookupInfo& info) {
    return FormatLookupInfo(info, Core::Settings::SettingsController::Instance());
}

QString AiReportDialog::FormatLookupInfo(const LookupInfo& info, const Core::Settings::SettingsController& settings) {
    static const QString kMissing = QStringLiteral("—");
    const auto text = [](const std::optional<QString>& value) { return value.value_or(kMissing); };
    const auto ocr = settings.SelectedOCRLanguage();
    return Platform::Format(Platform::LocalizedText("AiReportDialog_LookupInfo", "{0}\n{1}\n{2}\n{3}\n{4}\n{5}"),
                            text(info.DictionaryTitle), text(info.Word), text(info.Context),
                            ocr ? ocr->LanguageTag() : kMissing, text(info.SettingsSummary), text(info.Answer));
}

std::optional<FeedbackDialog::Feedback> AiReportDialog::Compose() {
    const QString message = MessageBox()->toPlainText().trimmed();
    const QString body = message.isEmpty() ? m_details : message + QStringLiteral("\n\n") + m_details;
    return Feedback{QStringLiteral("ai_report"), body, std::nullopt};
}

void AiReportDialog::SetOverlayProvider(std::function<QWidget*()> provider, KeysPause pauseKeys) {
    Installed() = {std::move(provider), std::move(pauseKeys)};
}

Platform::Task<void> AiReportDialog::ShowOnOverlay(QString lookupDetails) {
    const Overlay installed = Installed();
    QWidget* overlay = installed.window ? installed.window() : nullptr;
    co_await ShowOnOverlay(overlay, std::move(lookupDetails), installed.pauseKeys);
}

Platform::Task<void> AiReportDialog::ShowOnOverlay(QWidget* overlay, QString lookupDetails, KeysPause pauseKeys) {
    QPointer<QWidget> window = overlay;
    if (!window) co_return;
    if (pauseKeys) pauseKeys(true);
    // The overlay normally refuses the focus so the game keeps it; typing a report needs it.
    const bool refusedFocus = window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
    if (refusedFocus) SetRefusesFocus(window, false);
    window->raise();
    window->activateWindow();
    // Embedded after the flag change: the dialog closes when its host hides.
    QPointer<AiReportDialog> dialog = new AiReportDialog(std::move(lookupDetails));
    dialog->EmbedIn(window);
    try {
        co_await DialogHost::ShowAsync(dialog);
    } catch (...) {
        // A dialog that could not be shown is given up; the clean-up below runs either way.
    }
    // The dialog may have closed from inside its own signals or the overlay's hiding: both are
    // left to finish before the dialog goes and the window's flags change.
    if (dialog) dialog->deleteLater();
    if (window)
        QMetaObject::invokeMethod(window, [window, refusedFocus, pauseKeys] {
            if (refusedFocus) SetRefusesFocus(window, true);
            if (pauseKeys) pauseKeys(false);
        }, Qt::QueuedConnection);
    else if (pauseKeys)
        pauseKeys(false);
}

}  // namespace Lexiwand::Components
