/*
 * Draws quota use as a ring on a tool button and shows the details of two quotas in a popup. The
 * ring follows the quota of the current mode, while the popup lists both. While the button is
 * shown, changes from the quota service and the settings are queued to its thread, where the
 * cached ring values and labels are rebuilt. Showing the button or opening the popup also starts a
 * refresh whose failure is reported only if a quota was still unknown.
 */
#include "Components/ProUsageButton.h"

#include "Core/Settings/AppMode.h"
#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"
#include "Platform/Tasks.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace Lexiwand::Components {

using Utils::Gateway::QuotaService;

const QColor ProUsageButton::RingFewLeftBrush(0xF5, 0x9E, 0x0B);
const QColor ProUsageButton::RingSpentBrush(0xDC, 0x26, 0x26);

namespace {
QString Text(const char* key) { return Platform::AppHandles::ResourceLoader().GetString(QString::fromLatin1(key)); }
constexpr int32_t kScreenTranslatorMode = int32_t(Core::Settings::AppMode::ScreenTranslator);
}  // namespace

ProUsageButton::ProUsageButton(QWidget* parent, Core::Settings::SettingsController& settings, QuotaService& quota)
    : QToolButton(parent), m_settings(settings), m_quota(quota), m_flyout(new QWidget(this, Qt::Popup)),
      m_note(new QLabel) {
    setFixedSize(28, 28);
    setAutoRaise(true);
    m_defaultColor = palette().color(QPalette::Highlight);
    m_ringColor = m_defaultColor;
    auto* layout = new QVBoxLayout(m_flyout);
    m_note->setWordWrap(true);
    // The note was created without a parent; adding it to the layout hands its ownership to the
    // flyout, which belongs to the button.
    layout->addWidget(m_note);
    // Row 0 is the popup quota and row 1 the screen quota. UpdateFlyout and the bucket arguments
    // of the text getters rely on this order.
    const char* titles[2] = {"ProUsage_PopupTitle", "ProUsage_ScreenTitle"};
    for (int i = 0; i < 2; ++i) {
        layout->addWidget(new QLabel(Text(titles[i])));
        m_rows[i] = {new QLabel, new QProgressBar, new QLabel};
        m_rows[i].bar->setTextVisible(false);
        layout->addWidget(m_rows[i].count);
        layout->addWidget(m_rows[i].bar);
        layout->addWidget(m_rows[i].reset);
        m_rows[i].reset->hide();
    }
    connect(this, &QToolButton::clicked, this, &ProUsageButton::OpenFlyout);
}

ProUsageButton::~ProUsageButton() = default;

QString ProUsageButton::NoteText() const { return m_note->text(); }
QString ProUsageButton::CountText(int bucket) const { return m_rows[bucket].count->text(); }
QString ProUsageButton::ResetText(int bucket) const { return m_rows[bucket].reset->text(); }
// Tests the label's own hidden flag, because isVisible would also be false whenever the flyout is
// closed.
bool ProUsageButton::ResetVisible(int bucket) const { return !m_rows[bucket].reset->isHidden(); }

std::optional<QuotaService::Snapshot> ProUsageButton::ModeSnapshot() const {
    return m_settings.LexiwandMode() == kScreenTranslatorMode ? m_quota.Screen() : m_quota.Popup();
}

void ProUsageButton::showEvent(QShowEvent* event) {
    QToolButton::showEvent(event);
    // The button may be destroyed between a notification and its queued call, so the lambdas hold
    // a guarded pointer and test it again when they run.
    QPointer<ProUsageButton> self(this);
    // Both events may come from any thread: the work is queued on this control's thread.
    m_quotaSubscription = m_quota.PropertyChanged.Subscribe([self](const QString&) {
        QMetaObject::invokeMethod(self, [self] {
            if (!self) return;
            self->UpdateRing();
            self->UpdateFlyout();
        }, Qt::QueuedConnection);
    });
    m_settingsSubscription = m_settings.PropertyChanged().Subscribe([self](const QString& name) {
        // Only the ring depends on the mode; the flyout shows both quotas in any mode.
        if (name != QStringLiteral("LexiwandMode")) return;
        QMetaObject::invokeMethod(self, [self] {
            if (self) self->UpdateRing();
        }, Qt::QueuedConnection);
    });
    // Changes made while the button was hidden were not heard, so the ring is rebuilt from the
    // known values before the refresh answers.
    UpdateRing();
    StartRefresh(false);
}

void ProUsageButton::hideEvent(QHideEvent* event) {
    m_quotaSubscription.Reset();
    m_settingsSubscription.Reset();
    QToolButton::hideEvent(event);
}

void ProUsageButton::UpdateRing() {
    const auto snapshot = ModeSnapshot();
    const auto& clock = m_quota.Clock();
    m_ringMaximum = snapshot ? snapshot->Quota.Limit : 1;
    m_ringValue = snapshot ? snapshot->Used(clock) : 0;
    // Without a snapshot the ring is empty, and 6 is the lowest count that keeps the default
    // colour: 0 left gives the spent colour and 1 to 5 the few-left colour.
    const int remaining = snapshot ? snapshot->Remaining(clock) : 6;
    m_ringColor = remaining == 0 ? RingSpentBrush : remaining <= 5 ? RingFewLeftBrush : m_defaultColor;
    if (snapshot) {
        const char* key = m_settings.LexiwandMode() == kScreenTranslatorMode ? "ProUsage_TooltipScreen" : "ProUsage_TooltipPopup";
        setToolTip(Platform::Format(Text(key), snapshot->Used(clock), snapshot->Quota.Limit));
    } else {
        setToolTip(QString());
    }
    update();
}

void ProUsageButton::ShowBucket(const std::optional<QuotaService::Snapshot>& snapshot, Row& row) {
    if (!snapshot) {
        row.count->clear();
        row.bar->setValue(0);
        row.reset->hide();
        return;
    }
    const auto& clock = m_quota.Clock();
    row.count->setText(Platform::Format(Text("ProUsage_Count"), snapshot->Used(clock), snapshot->Quota.Limit));
    // A progress bar whose minimum and maximum are both 0 shows a busy animation, so a limit of 0
    // becomes 1. The value is capped because the bar ignores one out of range: 12 used of 10 shows
    // as full.
    row.bar->setMaximum(std::max(1, snapshot->Quota.Limit));
    row.bar->setValue(std::min(snapshot->Used(clock), row.bar->maximum()));
    const bool running = snapshot->IsWindowRunning(clock);
    row.reset->setVisible(running);
    if (running)
        row.reset->setText(Platform::Format(Text("ProUsage_ResetsIn"), QuotaService::FormatResetIn(snapshot->ResetIn(clock))));
}

void ProUsageButton::UpdateFlyout() {
    const auto popup = m_quota.Popup();
    const auto screen = m_quota.Screen();
    ShowBucket(popup, m_rows[0]);
    ShowBucket(screen, m_rows[1]);
    // While either quota is unknown the note is left alone, so a checking or offline message stays
    // until both have arrived.
    if (popup && screen) m_note->setText(Text("ProUsage_RuleNote"));
}

void ProUsageButton::OpenFlyout() {
    UpdateFlyout();
    const bool bothKnown = m_quota.Popup() && m_quota.Screen();
    // Comes after UpdateFlyout, and before adjustSize so that the popup is measured with its final
    // text.
    if (!bothKnown) m_note->setText(Text("ProUsage_Checking"));
    m_flyout->adjustSize();
    m_flyout->move(mapToGlobal(QPoint(0, height())));
    m_flyout->show();
    // With both quotas known, a failed refresh stays silent and the last numbers remain on show.
    StartRefresh(!bothKnown);
}

void ProUsageButton::StartRefresh(bool showOffline) {
    // The coroutine takes its inputs as parameters and captures nothing. Parameters are copied
    // into the coroutine frame, whereas captures would live in this lambda object, which is gone
    // once StartRefresh returns, possibly before the refresh ends.
    const auto refresh = [](QPointer<ProUsageButton> self, QuotaService* quota, bool offlineNote) -> Platform::Task<void> {
        Platform::Task<bool> refreshing = quota->RefreshAsync();
        const bool answered = co_await refreshing;
        if (!answered && offlineNote && self) {
            // Back on the UI thread: RefreshAsync may finish elsewhere.
            QMetaObject::invokeMethod(self, [self] {
                if (self) self->m_note->setText(Text("ProUsage_Offline"));
            }, Qt::QueuedConnection);
        }
    };
    Platform::FireAndForget(refresh(QPointer<ProUsageButton>(this), &m_quota, showOffline), QStringLiteral("ProUsageButton.Refresh"));
}

void ProUsageButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
    painter.setPen(QPen(palette().color(QPalette::Mid), 3));
    painter.drawEllipse(ring);
    if (m_ringMaximum > 0 && m_ringValue > 0) {
        painter.setPen(QPen(m_ringColor, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt measures arcs in sixteenths of a degree, counterclockwise from three o'clock. The arc
        // therefore starts at 90 * 16, the top, and a negative span runs clockwise: 5 used of 20
        // gives -1440, a quarter turn. Use above the limit is capped at a full circle.
        const int span = -int(360.0 * 16 * std::min(1.0, double(m_ringValue) / m_ringMaximum));
        painter.drawArc(ring, 90 * 16, span);
    }
}

}  // namespace Lexiwand::Components
