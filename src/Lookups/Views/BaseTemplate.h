#pragma once
// The frame every card entry is drawn in: the dictionary's title (with the AI mark and the report
// action for online kinds: a bad AI answer is reported over the overlay), the loading pulse, the error, quota, few-left and blocked bars, and the kind's content,
// scaled by LookupContentZoomFactor. The content shows only when the entry has an answer to show:
// not while loading, failed, out of quota or empty. An error hides the loading pulse too. All
// outside text is shown as plain text. UI thread only.

#include "Components/AiReportDialog.h"
#include "Lookups/ViewModels/DictionaryEntryViewModel.h"
#include "Lookups/Views/BindingTable.h"
#include "Platform/Event.h"

#include <QWidget>

#include <memory>

class QLabel;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace Lexiwand::Lookups::Views {

class BaseTemplate : public QWidget {
    Q_OBJECT
public:
    BaseTemplate(Core::Settings::SettingsController& settings, QWidget* parent = nullptr);

    // The kind's content; the frame owns it.
    void SetContent(QWidget* content);
    QWidget* Content() const { return m_content; }
    const ViewModels::DictionaryEntryPtr& Entry() const { return m_entry; }
    void SetEntry(ViewModels::DictionaryEntryPtr entry);
    void ApplyContentZoom();

    QLabel* Title() const { return m_title; }
    QLabel* AiMark() const { return m_aiMark; }
    QLabel* LoadingPulse() const { return m_loading; }
    QLabel* ErrorBar() const { return m_error; }
    QWidget* QuotaBar() const { return m_quotaBar; }
    QLabel* QuotaTitle() const { return m_quotaTitle; }
    QLabel* QuotaMessage() const { return m_quotaMessage; }
    QLabel* FewLeftWarning() const { return m_fewLeft; }
    QLabel* BlockedBar() const { return m_blocked; }
    QToolButton* ReportButton() const { return m_report; }

    // What a report of the entry's answer carries: the dictionary's title, the word, its context,
    // the dictionary's settings and the answer (left out when the service refused the content).
    static Components::AiReportDialog::LookupInfo ReportInfo(const ViewModels::DictionaryEntryViewModel& entry);

private:
    void UpdateStates();

    Core::Settings::SettingsController& m_settings;
    ViewModels::DictionaryEntryPtr m_entry;
    BindingTable m_bindings;
    Platform::Event<QString>::Subscription m_settingsSubscription;
    QVBoxLayout* m_layout;
    QLabel* m_title;
    QLabel* m_aiMark;
    QToolButton* m_report;
    QLabel* m_loading;
    QVariantAnimation* m_pulse;
    QLabel* m_error;
    QWidget* m_quotaBar;
    QLabel* m_quotaTitle;
    QLabel* m_quotaMessage;
    QLabel* m_fewLeft;
    QLabel* m_blocked;
    QWidget* m_content = nullptr;
    int m_baseFontPixels = 0;
};

}  // namespace Lexiwand::Lookups::Views
