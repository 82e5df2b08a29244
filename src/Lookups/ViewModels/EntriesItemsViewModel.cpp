/*
 * Builds one entry per usable dictionary and runs a lookup through them together. SetDictionaries
 * comes first: it swaps in a fresh list and works out the list-level flags, and
 * FetchDictionariesData then works on the list that is current when it starts. The vendor's fetch
 * is shared by two awaiters, the overall wait and a small coroutine that turns it into a headword
 * for the offline entries. HasNoResults is cleared by the first method and decided by the second
 * once the fetches are over.
 */
#include "Lookups/ViewModels/EntriesItemsViewModel.h"

#include "Core/Dictionaries/DictionariesDataController.h"
#include "Utils/Gateway/GatewayAPIService.h"

#include <algorithm>

namespace Lexiwand::Lookups::ViewModels {

using Core::Dictionaries::Models::DictionaryKind;

EntriesItemsViewModel::EntriesItemsViewModel(Core::Dictionaries::DictionariesDataController& controller,
                                             Core::Settings::SettingsController& settings)
    : m_controller(controller), m_settings(settings) {}

void EntriesItemsViewModel::SetDictionaries() {
    // Filled aside and swapped in whole, so a fetch still running goes on with the list it started
    // with.
    auto entries = std::make_shared<QList<DictionaryEntryPtr>>();
    const bool online = Utils::Gateway::GatewayAPIService::IsConfigured();
    bool onlineLeftOut = false;
    for (const auto& dictionary : m_controller.ActiveDictionaries()) {
        if (!dictionary || !dictionary->IsEnabled()) continue;
        // With one offline and two online dictionaries enabled but no gateway, the list gets one
        // entry and IsOnlineNotSetUp turns true; with the two online ones alone, HasNoDictionaries
        // turns true as well.
        if (!online && dictionary->Kind() != DictionaryKind::Offline) {
            onlineLeftOut = true;
            continue;
        }
        entries->append(std::make_shared<DictionaryEntryViewModel>(dictionary, m_settings));
    }
    m_entries = std::move(entries);
    OnPropertyChanged(QStringLiteral("DictionaryEntries"));
    SetProperty(m_hasNoDictionaries, m_entries->isEmpty(), QStringLiteral("HasNoDictionaries"));
    SetProperty(m_hasNoResults, false, QStringLiteral("HasNoResults"));
    const bool hasVendor = std::any_of(m_entries->begin(), m_entries->end(),
                                       [](const DictionaryEntryPtr& e) { return e->Kind() == DictionaryKind::Lexinook; });
    SetProperty(m_canSuggestLexinook, online && !hasVendor, QStringLiteral("CanSuggestLexinook"));
    SetProperty(m_isOnlineNotSetUp, onlineLeftOut, QStringLiteral("IsOnlineNotSetUp"));
}

namespace {

// The vendor's headword once its fetch ended; "" when it failed, was cancelled or is no vendor
// answer, so that waiting offline entries end normally.
Platform::Task<QString> VendorHeadword(Platform::SharedTask<void> fetch, DictionaryEntryPtr vendor) {
    bool ended = true;
    try {
        co_await fetch;
    } catch (...) {
        ended = false;
    }
    if (!ended) co_return QString();
    const auto data = vendor->LexinookData();
    co_return data ? data->LexinookResponse.Headword : QString();
}

Platform::Task<void> Await(Platform::SharedTask<void> task) { co_await task; }

}  // namespace

Platform::Task<void> EntriesItemsViewModel::FetchDictionariesData(QString word, QString contextHtml,
                                                                  QString executableName, QString windowTitle,
                                                                  QString lookupId,
                                                                  OCR::Models::StringListPtr candidates,
                                                                  Platform::CancellationToken token) {
    const auto self = shared_from_this();
    // Copies the shared pointer: SetDictionaries may replace m_entries while this coroutine is
    // suspended, and vendorIt and the final check must stay on one list.
    const EntryList entries = m_entries;
    std::vector<Platform::Task<void>> fetches;
    HeadwordTask headword;
    const auto vendorIt = std::find_if(entries->begin(), entries->end(),
                                       [](const DictionaryEntryPtr& e) { return e->Kind() == DictionaryKind::Lexinook; });
    if (vendorIt != entries->end()) {
        const DictionaryEntryPtr vendor = *vendorIt;
        // Shared because two coroutines await this one fetch. Await passes a failure on to
        // WhenAll, while VendorHeadword turns the same failure into an empty string.
        Platform::SharedTask<void> vendorFetch(
            vendor->FetchDataAsync(word, contextHtml, executableName, windowTitle, lookupId, nullptr, {}, token));
        headword = HeadwordTask(VendorHeadword(vendorFetch, vendor));
        fetches.push_back(Await(vendorFetch));
    }
    for (const DictionaryEntryPtr& entry : *entries) {
        // Compares pointers, not kinds: the entry already started above is skipped, but a second
        // entry of the vendor's kind would still be fetched here.
        if (vendorIt != entries->end() && entry == *vendorIt) continue;
        const bool offline = entry->Kind() == DictionaryKind::Offline;
        fetches.push_back(entry->FetchDataAsync(word, contextHtml, executableName, windowTitle, lookupId,
                                                offline ? candidates : nullptr, offline ? headword : HeadwordTask(),
                                                token));
    }
    co_await Platform::WhenAll(std::move(fetches));
    const bool allEmpty = std::all_of(entries->begin(), entries->end(),
                                      [](const DictionaryEntryPtr& e) { return e->IsEmptyData(); });
    // all_of is true for an empty list, so without the isEmpty test a card with no dictionaries
    // would also claim to have no results.
    SetProperty(m_hasNoResults, !entries->isEmpty() && allEmpty, QStringLiteral("HasNoResults"));
}

}  // namespace Lexiwand::Lookups::ViewModels
