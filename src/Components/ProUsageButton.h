#pragma once
// The usage meter: a ring showing how much of the current mode's quota bucket is used (popup
// lookups in dictionary mode, screen translations in translator mode), with a flyout that details
// both buckets. Follows QuotaService and the LexiwandMode setting while shown; their events may come
// from any thread and are handed to the UI thread. UI thread only.

#include "Core/Settings/SettingsController.h"
#include "Platform/Event.h"
#include "Utils/Gateway/QuotaService.h"

#include <QColor>
#include <QToolButton>

class QLabel;
class QProgressBar;

namespace Lexiwand::Components {

class ProUsageButton : public QToolButton {
public:
    // The ring's colours when few uses are left (1 to 5) and when none are.
    static const QColor RingFewLeftBrush;
    static const QColor RingSpentBrush;

    explicit ProUsageButton(QWidget* parent = nullptr,
                            Core::Settings::SettingsController& settings = Core::Settings::SettingsController::Instance(),
                            Utils::Gateway::QuotaService& quota = Utils::Gateway::QuotaService::Instance());
    ~ProUsageButton() override;

    int RingMaximum() const { return m_ringMaximum; }
    int RingValue() const { return m_ringValue; }
    QColor RingColor() const { return m_ringColor; }
    QWidget* Flyout() const { return m_flyout; }
    QString NoteText() const;
    // Count and reset texts of a bucket row (0 popup, 1 screen).
    QString CountText(int bucket) const;
    QString ResetText(int bucket) const;
    bool ResetVisible(int bucket) const;

    // Shows the flyout; refreshes the quota, showing "checking" while a bucket is unknown.
    void OpenFlyout();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Row {
        QLabel* count;
        QProgressBar* bar;
        QLabel* reset;
    };
    std::optional<Utils::Gateway::QuotaService::Snapshot> ModeSnapshot() const;
    void UpdateRing();
    void UpdateFlyout();
    void ShowBucket(const std::optional<Utils::Gateway::QuotaService::Snapshot>& snapshot, Row& row);
    void StartRefresh(bool showOffline);

    Core::Settings::SettingsController& m_settings;
    Utils::Gateway::QuotaService& m_quota;
    Platform::Event<QString>::Subscription m_quotaSubscription;
    Platform::Event<QString>::Subscription m_settingsSubscription;
    QWidget* m_flyout;
    QLabel* m_note;
    Row m_rows[2];
    int m_ringMaximum = 1;
    int m_ringValue = 0;
    QColor m_defaultColor;
    QColor m_ringColor;
};

}  // namespace Lexiwand::Components
