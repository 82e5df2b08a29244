#pragma once
// One open lookup card: what was looked up, where the word is on the overlay, visibility and
// pinning, and the card's entries. Open shows the card at once and queues the fetch at low
// priority on the UI thread; Close cancels every fetch of the card.
//
// Ownership: held by std::shared_ptr (the overlay and the card view); the queued open step and
// every fetch hold the card, so closing and deleting the view while answers are outstanding is
// safe: they land in the view model, which no one shows any more.
// Threads: UI thread only.

#include "Core/SavedWords/Models/Card.h"
#include "Lookups/Models/CaptureContext.h"
#include "Lookups/ViewModels/EntriesItemsViewModel.h"
#include "OCR/Models/OcrWord.h"
#include "OCR/Models/OcrWordContext.h"
#include "Platform/CancellationToken.h"
#include "Platform/ObservableObject.h"
#include "Platform/RelayCommand.h"
#include "Platform/Tasks.h"

#include <QRectF>

#include <memory>
#include <vector>

namespace Lexiwand::Services {
class CardsService;
}

namespace Lexiwand::Lookups::ViewModels {

enum class TipTailVisibility { Auto, Collapsed };

class LookupViewModel : public Platform::ObservableObject, public std::enable_shared_from_this<LookupViewModel> {
    Q_OBJECT
public:
    // `capture` may be null (a card opened without a capture is not placed).
    ~LookupViewModel() override;
    LookupViewModel(std::vector<OCR::Models::OcrWord> words, std::shared_ptr<const Models::CaptureContext> capture,
                    OCR::Models::OcrWordContext wordContext, Core::Dictionaries::DictionariesDataController& controller,
                    Core::Settings::SettingsController& settings);

    const std::shared_ptr<EntriesItemsViewModel>& EntriesItemsVM() const { return m_entries; }
    const std::shared_ptr<const Models::CaptureContext>& CaptureContext() const { return m_capture; }
    const OCR::Models::OcrWordContext& WordContext() const { return m_wordContext; }
    const std::vector<OCR::Models::OcrWord>& Words() const { return m_words; }
    Platform::CancellationToken Cancellation() const { return m_cancellation.Token(); }
    Core::Settings::SettingsController& Settings() const { return m_settings; }

    const QString& SaveWordToolTipText() const { return m_saveWordToolTipText; }
    const QString& OriginalWord() const { return m_originalWord; }
    const QString& Headword() const { return m_headword; }
    int32_t SavedCardCount() const { return m_savedCardCount; }
    bool IsVisible() const { return m_isVisible; }
    bool IsPinned() const { return m_isPinned; }
    void SetIsPinned(bool value);
    TipTailVisibility TipTail() const { return m_isPinned ? TipTailVisibility::Collapsed : TipTailVisibility::Auto; }
    bool TeachingTipOpen() const { return m_teachingTipOpen; }
    bool IsSaveWordButtonChecked() const { return m_isSaveWordButtonChecked; }
    // Every change also updates the save tooltip.
    void SetIsSaveWordButtonChecked(bool value);
    const QRectF& ViewBoxRect() const { return m_viewBoxRect; }

    // Shows the card and queues the fetch on the UI thread's dispatcher at low priority; the task
    // completes when the queued step has. Never fails: the step's failures go to crash reporting
    // and a cancellation ends it quietly.
    Platform::Task<void> Open();
    // Cancels every fetch and hides the card; unless `immediate`, completes 250 ms later (the
    // closing animation).
    Platform::Task<void> Close(bool immediate);
    // Fills the entries and, from the answers, the headword; then counts the saved cards of it.
    Platform::Task<void> FetchData();

    // ---- saving ----
    // The saved words the card reads and writes; the program's service unless a test set one. The
    // service must outlive the card (a counting card unsubscribes from it when it goes).
    Services::CardsService& Cards() const;
    void SetCardsService(Services::CardsService* cards) { m_cards = cards; }
    // Runs ToggleSaveWord; made on first use.
    Platform::AsyncRelayCommand& ToggleSaveWordCommand();
    // Checked: unchecks and deletes the saved card of this word and context. Unchecked: checks
    // and saves the word. A failed save unchecks the toggle again and is reported.
    Platform::Task<void> ToggleSaveWord();
    // Saves the word as a new card unless a similar card (the headword or the word as met, in a
    // context at least 50 % alike) is saved already. Throws what building or storing throws.
    Platform::Task<void> SaveTheWordIfNotExist(Platform::CancellationToken token);
    // Counts the saved cards of the headword in `languageTag` and follows the collection; a word
    // never saved shows no count and is not followed.
    void StartCountingCards(const QString& languageTag);
    void RefreshSavedCardCount();
    // The saved card like this word in this context, or null.
    std::shared_ptr<Core::SavedWords::Models::Card> FindSimilarCard() const;

private:
    Platform::Task<void> OpenStep();
    // SaveTheWordIfNotExist for the toggle and the automatic save: a failure other than a
    // cancellation unchecks the toggle and is reported once.
    Platform::Task<void> SaveAndReport(Platform::CancellationToken token);
    void StopCounting();
    void MarkCheckedWhenSaved();
    void SetHeadword(const QString& value) { SetProperty(m_headword, value, QStringLiteral("Headword")); }

    std::vector<OCR::Models::OcrWord> m_words;
    std::shared_ptr<const Models::CaptureContext> m_capture;
    OCR::Models::OcrWordContext m_wordContext;
    Core::Settings::SettingsController& m_settings;
    std::shared_ptr<EntriesItemsViewModel> m_entries;
    Platform::CancellationTokenSource m_cancellation;
    QString m_saveWordToolTipText;
    QString m_originalWord;
    QString m_headword;
    int32_t m_savedCardCount = 0;
    bool m_isVisible = true;
    bool m_isPinned = false;
    bool m_teachingTipOpen = false;
    bool m_isSaveWordButtonChecked = false;
    QRectF m_viewBoxRect;
    Services::CardsService* m_cards = nullptr;
    std::unique_ptr<Platform::AsyncRelayCommand> m_toggleSaveWordCommand;
    QString m_countedWord;
    QString m_countedLanguage = QStringLiteral("und");
    int m_countSubscription = 0;
};

}  // namespace Lexiwand::Lookups::ViewModels
