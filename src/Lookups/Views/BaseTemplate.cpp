/*
 * Builds the frame around a card entry once, then keeps it in step with the entry through a
 * binding table. The constructor makes the widgets and registers the bound actions; SetEntry then
 * points the table at an entry. One action fills the title and the AI controls, the other runs
 * UpdateStates, which decides whether the bars, the pulse and the content are visible. Content is
 * added last in the column by SetContent, and its font follows the zoom setting through
 * ApplyContentZoom.
 */
#include "Lookups/Views/BaseTemplate.h"

#include "Components/ThemeColors.h"
#include "Core/Settings/SettingsController.h"
#include "Helpers/Numeric.h"
#include "Lookups/Models/LexinookData.h"
#include "Lookups/Models/TranslatorData.h"
#include "Utils/Gateway/ApiJsonSerializerContext.h"
#include "Platform/AppHandles.h"
#include "Platform/ResourceLoader.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVariantAnimation>

namespace Lexiwand::Lookups::Views {

namespace {

QString TrueFalse(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// Plain text format keeps markup in outside text from being interpreted; Qt's default would guess
// the format from the text.
QLabel* PlainLabel(QWidget* parent, const QString& style = {}) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!style.isEmpty()) label->setStyleSheet(style);
    return label;
}

}  // namespace

BaseTemplate::BaseTemplate(Core::Settings::SettingsController& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(8, 6, 8, 6);
    auto* header = new QHBoxLayout();
    m_title = PlainLabel(this, QStringLiteral("font-weight: 600;"));
    m_aiMark = PlainLabel(this, QStringLiteral("color: #7a5cff; font-weight: 600;"));
    m_aiMark->setText(QStringLiteral("AI"));
    m_aiMark->setWordWrap(false);
    m_report = new QToolButton(this);
    m_report->setObjectName(QStringLiteral("ReportButton"));
    m_report->setAutoRaise(true);
    // A rare action: no stop for the gamepad and keyboard walk through the card.
    m_report->setFocusPolicy(Qt::NoFocus);
    m_report->setText(QStringLiteral("⚠"));
    m_report->setToolTip(Platform::LocalizedText("LookupCard_ReportAI", "Report this answer"));
    m_report->setAccessibleName(m_report->toolTip());
    m_report->hide();
    connect(m_report, &QToolButton::clicked, this, [this] {
        if (!m_entry) return;
        // Formatted to a string before the dialog starts, so the report keeps the answer as it was
        // at the click.
        const QString details = Components::AiReportDialog::FormatLookupInfo(ReportInfo(*m_entry));
        Platform::FireAndForget(Components::AiReportDialog::ShowOnOverlay(details), QStringLiteral("BaseTemplate.Report"));
    });
    header->addWidget(m_title, 1);
    header->addWidget(m_aiMark);
    header->addWidget(m_report);
    m_layout->addLayout(header);

    m_loading = PlainLabel(this, QStringLiteral("background: rgba(128,128,128,0.25); border-radius: 4px;"));
    m_loading->setMinimumHeight(36);
    auto* pulseEffect = new QGraphicsOpacityEffect(m_loading);
    m_loading->setGraphicsEffect(pulseEffect);
    m_pulse = new QVariantAnimation(this);
    // Start and end values match so that the loop has no jump. Opacity climbs from 0.35 to 1.0 in
    // the first 600 ms and falls back in the next 600; at 300 ms it is 0.675.
    m_pulse->setStartValue(0.35);
    m_pulse->setKeyValueAt(0.5, 1.0);
    m_pulse->setEndValue(0.35);
    m_pulse->setDuration(1200);
    m_pulse->setLoopCount(-1);
    // The effect is the context object, so the connection ends with it and the lambda never runs
    // on a deleted effect.
    connect(m_pulse, &QVariantAnimation::valueChanged, pulseEffect,
            [pulseEffect](const QVariant& v) { pulseEffect->setOpacity(v.toDouble()); });
    m_layout->addWidget(m_loading);

    m_error = PlainLabel(this);
    m_error->setObjectName(QStringLiteral("ErrorBar"));
    Components::ThemeColors::StyleInfoBar(m_error, Components::InfoBarSeverity::Error, QStringLiteral("padding: 6px;"));
    m_layout->addWidget(m_error);
    m_quotaBar = new QWidget(this);
    auto* quotaLayout = new QVBoxLayout(m_quotaBar);
    quotaLayout->setContentsMargins(6, 6, 6, 6);
    m_quotaBar->setObjectName(QStringLiteral("QuotaBar"));
    Components::ThemeColors::StyleInfoBar(m_quotaBar, Components::InfoBarSeverity::Warning);
    m_quotaTitle = PlainLabel(m_quotaBar, QStringLiteral("font-weight: 600;"));
    m_quotaMessage = PlainLabel(m_quotaBar);
    quotaLayout->addWidget(m_quotaTitle);
    quotaLayout->addWidget(m_quotaMessage);
    m_layout->addWidget(m_quotaBar);
    m_fewLeft = PlainLabel(this, QStringLiteral("color: #9d5d00;"));
    m_layout->addWidget(m_fewLeft);
    m_blocked = PlainLabel(this);
    m_blocked->setObjectName(QStringLiteral("BlockedBar"));
    Components::ThemeColors::StyleInfoBar(m_blocked, Components::InfoBarSeverity::Error, QStringLiteral("padding: 6px;"));
    m_blocked->setText(Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("Lookup_ContentBlocked")));
    m_layout->addWidget(m_blocked);
    // Read once from the unscaled font, so repeated zooms do not build on each other. QFontInfo
    // gives pixels even when the font was set in points.
    m_baseFontPixels = QFontInfo(font()).pixelSize();

    m_bindings.Add({"Dictionary", "LookupTitle"}, [this] {
        m_title->setText(m_entry ? m_entry->LookupTitle() : QString());
        const bool ai = m_entry && m_entry->Dictionary()->IsAiPowered();
        m_aiMark->setVisible(ai);
        m_report->setVisible(ai);
    });
    m_bindings.Add({"IsLoading", "IsEmptyData", "ErrorMessage", "IsQuotaReached", "IsContentBlocked",
                    "QuotaReachedTitle", "QuotaReachedMessage", "QuotaFewLeftMessage", "Data"},
                   [this] { UpdateStates(); });
    m_settingsSubscription = m_settings.PropertyChanged().Subscribe([this](const QString& name) {
        if (name == QLatin1String("LookupContentZoomFactor")) ApplyContentZoom();
    });
    m_bindings.Attach(nullptr);
}

// The data the entry holds picks the branch: Lexinook data gives settings and the whole response
// as JSON, translator data gives settings and the text, and another answer gives the text alone.
Components::AiReportDialog::LookupInfo BaseTemplate::ReportInfo(const ViewModels::DictionaryEntryViewModel& entry) {
    Components::AiReportDialog::LookupInfo info{entry.LookupTitle(), entry.Word(), entry.Context(), std::nullopt,
                                                std::nullopt};
    const auto& settings = entry.Settings();
    const Models::DictionaryDataPtr& answer = entry.Answer();
    if (const auto lexinook = entry.LexinookData()) {
        // One arg call with all the values replaces the markers in a single pass, so a percent
        // sign inside a value is not taken for another marker.
        info.SettingsSummary = QStringLiteral("definitionLanguage=%1; translationLanguage=%2; hideTranslations=%3; autoplayAudio=%4")
                                   .arg(settings.QXDefinitionLanguage().LanguageTag(),
                                        settings.SelectedLexinookTranslationLanguage().LanguageTag(),
                                        TrueFalse(settings.LexinookHideTranslations()),
                                        TrueFalse(settings.LexinookAutoplayAudio()));
        info.Answer = QString::fromUtf8(Utils::Gateway::ApiJsonSerializerContext::WriteReadable(lexinook->LexinookResponse));
    } else if (entry.TranslatorData()) {
        info.SettingsSummary = QStringLiteral("translateTo=%1; hideTranslations=%2")
                                   .arg(settings.SelectedTranslateToLanguage().LanguageTag(),
                                        TrueFalse(settings.TranslatorHideTranslations()));
        info.Answer = answer->Text;
    } else if (answer) {
        info.Answer = answer->Text;
    }
    // Last, so that it clears an answer set by a branch above; the settings summary stays.
    if (entry.IsContentBlocked()) info.Answer.reset();
    return info;
}

// The old content is deleted at once, so content must not be the widget already held, and the call
// must not come from the old content's own handlers. A new widget has neither the zoom nor the
// right visibility yet, hence the two calls at the end.
void BaseTemplate::SetContent(QWidget* content) {
    delete m_content;
    m_content = content;
    if (content) {
        content->setParent(this);
        m_layout->addWidget(content);
    }
    ApplyContentZoom();
    UpdateStates();
}

// The bound actions read m_entry, not the pointer given to Attach, so m_entry is set first.
void BaseTemplate::SetEntry(ViewModels::DictionaryEntryPtr entry) {
    m_entry = std::move(entry);
    m_bindings.Attach(m_entry.get());
}

void BaseTemplate::ApplyContentZoom() {
    if (!m_content) return;
    QFont f = m_content->font();
    // Scales from the base size, not the current one: 14 pixels at a factor of 1.5 give 21. The
    // floor of 1 is there because Qt rejects a pixel size of zero or less.
    f.setPixelSize(std::max(1, Helpers::SaturatingCast<int>(m_baseFontPixels * m_settings.LookupContentZoomFactor())));
    m_content->setFont(f);
}

// Works everything out from the entry's present state, so the order in which its properties change
// does not matter. An error outranks loading: an entry that is loading but has error text stops
// the pulse and hides the content.
void BaseTemplate::UpdateStates() {
    const auto* e = m_entry.get();
    const bool hasError = e && !e->ErrorMessage().isEmpty();
    const bool loading = e && e->IsLoading() && !hasError;
    const bool quota = e && e->IsQuotaReached();
    m_loading->setVisible(loading);
    if (loading && m_pulse->state() != QAbstractAnimation::Running) m_pulse->start();
    if (!loading) m_pulse->stop();
    m_error->setVisible(hasError && !(e && e->IsContentBlocked()));
    m_error->setText(e ? e->ErrorMessage() : QString());
    m_blocked->setVisible(e && e->IsContentBlocked());
    if (e && e->IsContentBlocked()) m_blocked->setText(e->ErrorMessage());
    m_quotaBar->setVisible(quota);
    m_quotaTitle->setText(e ? e->QuotaReachedTitle() : QString());
    m_quotaMessage->setText(e ? e->QuotaReachedMessage() : QString());
    // Unlike an error or a reached quota, this warning does not hide the content, so it can stand
    // over an answer.
    const QString fewLeft = e ? e->QuotaFewLeftMessage() : QString();
    m_fewLeft->setText(fewLeft);
    m_fewLeft->setVisible(!fewLeft.isEmpty());
    if (m_content)
        m_content->setVisible(e && !e->IsLoading() && !hasError && !quota && !e->IsEmptyData());
}

}  // namespace Lexiwand::Lookups::Views
