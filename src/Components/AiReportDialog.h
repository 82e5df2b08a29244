#pragma once
// The report of a bad AI answer, opened from a card's or a translation box's report action over
// the overlay window. It shows the lookup's details, takes an optional message and e-mail address,
// and sends an "ai_report" whose body is the message, an empty line and the details (the details
// alone without a message). UI thread only.
//
// Over the overlay it is a panel inside the overlay window (a separate window could end up under
// the always-on-top overlay): the overlay takes the focus for it while it is open, gives it back
// afterwards when it refused the focus before, and hiding the overlay closes the dialog.

#include "Components/FeedbackDialog.h"

#include <functional>

class QLabel;

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Components {

class AiReportDialog : public FeedbackDialog {
public:
    // The five texts of a report; a missing one (none at all, not an empty text) is shown as "—".
    struct LookupInfo {
        std::optional<QString> DictionaryTitle;
        std::optional<QString> Word;
        std::optional<QString> Context;
        std::optional<QString> SettingsSummary;
        std::optional<QString> Answer;
    };

    explicit AiReportDialog(QString lookupDetails, QWidget* parent = nullptr);

    const QString& LookupDetails() const { return m_details; }
    QLabel* DetailsText() const { return m_detailsText; }

    // "AiReportDialog_LookupInfo" filled with the five texts and the OCR language's tag.
    static QString FormatLookupInfo(const LookupInfo& info, const Core::Settings::SettingsController& settings);
    static QString FormatLookupInfo(const LookupInfo& info);

    // Called with true when a report opens over the overlay and false after it closed: the
    // overlay's keys are grabbed from the whole desktop and would swallow what the user types.
    using KeysPause = std::function<void(bool paused)>;
    // Where ShowOnOverlay finds the overlay window (the program installs the lookup factory's).
    static void SetOverlayProvider(std::function<QWidget*()> provider, KeysPause pauseKeys = {});
    // Shows the dialog over the overlay window and completes when it has closed; nothing without
    // an overlay window. Never fails.
    static Platform::Task<void> ShowOnOverlay(QString lookupDetails);
    // The same over a given window.
    static Platform::Task<void> ShowOnOverlay(QWidget* overlay, QString lookupDetails, KeysPause pauseKeys = {});

protected:
    std::optional<Feedback> Compose() override;
    bool CheckEmailFirst() const override { return true; }

private:
    QString m_details;
    QLabel* m_detailsText;
};

}  // namespace Lexiwand::Components
