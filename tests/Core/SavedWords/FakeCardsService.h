#pragma once
// The cards service as a card view model sees it, over a plain collection: counts queued saves.

#include "Core/SavedWords/Models/ICardsService.h"

#include <vector>

namespace Lexiwand::Core::SavedWords::Testing {

class FakeCardsService : public Models::ICardsService {
public:
    void UpdateCardDebounced(const Models::CardPtr& card) override { queued.push_back(card); }
    Models::CardRepeats& Repeats() override { return repeats; }
    Helpers::ObservableCollectionEx<Models::CardLanguagePtr>& Languages() override { return languages; }

    Helpers::ObservableCollectionEx<Models::CardPtr> cards;
    Models::CardRepeats repeats{cards};
    Helpers::ObservableCollectionEx<Models::CardLanguagePtr> languages;
    std::vector<Models::CardPtr> queued;
};

}  // namespace Lexiwand::Core::SavedWords::Testing
