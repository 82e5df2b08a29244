#pragma once
// The entries of one lookup card, one per enabled dictionary of the user's list in list order,
// and the list-level states (no dictionaries, no results, suggest the vendor dictionary, online
// kinds not set up: without a gateway they get no entry). Fetches
// every entry at once: the vendor dictionary's first, the others right after it; offline entries
// also get the word's further forms and the vendor's headword for their last retry.
//
// Ownership: held by std::shared_ptr; a running fetch holds it and its entries.
// Threads: a UI-thread object, like its entries.

#include "Lookups/ViewModels/DictionaryEntryViewModel.h"
#include "Platform/ObservableObject.h"

#include <QList>

#include <memory>

namespace Lexiwand::Core::Dictionaries {
class DictionariesDataController;
}

namespace Lexiwand::Lookups::ViewModels {

class EntriesItemsViewModel : public Platform::ObservableObject,
                              public std::enable_shared_from_this<EntriesItemsViewModel> {
    Q_OBJECT
public:
    // A list is replaced, never changed: a new object means new entries ("DictionaryEntries").
    using EntryList = std::shared_ptr<const QList<DictionaryEntryPtr>>;

    EntriesItemsViewModel(Core::Dictionaries::DictionariesDataController& controller,
                          Core::Settings::SettingsController& settings);

    const EntryList& DictionaryEntries() const { return m_entries; }
    bool HasNoDictionaries() const { return m_hasNoDictionaries; }
    bool HasNoResults() const { return m_hasNoResults; }
    bool CanSuggestLexinook() const { return m_canSuggestLexinook; }
    // Online dictionaries are enabled but no gateway is configured: they get no entry, the card one
    // line below the others.
    bool IsOnlineNotSetUp() const { return m_isOnlineNotSetUp; }

    // New entries, all loading, for the enabled dictionaries of the controller's list.
    void SetDictionaries();
    // Fetches every entry and completes when all have; then HasNoResults. A cancellation reaches
    // the caller after every entry has stopped.
    Platform::Task<void> FetchDictionariesData(QString word, QString contextHtml, QString executableName,
                                               QString windowTitle, QString lookupId,
                                               OCR::Models::StringListPtr candidates, Platform::CancellationToken token);

private:
    Core::Dictionaries::DictionariesDataController& m_controller;
    Core::Settings::SettingsController& m_settings;
    EntryList m_entries = std::make_shared<const QList<DictionaryEntryPtr>>();
    bool m_hasNoDictionaries = false;
    bool m_hasNoResults = false;
    bool m_canSuggestLexinook = false;
    bool m_isOnlineNotSetUp = false;
};

}  // namespace Lexiwand::Lookups::ViewModels
