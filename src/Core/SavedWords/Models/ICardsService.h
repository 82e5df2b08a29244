#pragma once
// What a card's view model needs of the cards service: queueing its card for the debounced save,
// the repeat counts and the language list. UI thread.

#include "Core/SavedWords/Models/Card.h"
#include "Core/SavedWords/Models/CardLanguage.h"
#include "Core/SavedWords/Models/CardRepeats.h"
#include "Helpers/ObservableCollectionEx.h"

namespace Lexiwand::Core::SavedWords::Models {

class ICardsService {
public:
    virtual ~ICardsService() = default;
    virtual void UpdateCardDebounced(const CardPtr& card) = 0;
    virtual CardRepeats& Repeats() = 0;
    virtual Helpers::ObservableCollectionEx<CardLanguagePtr>& Languages() = 0;
};

}  // namespace Lexiwand::Core::SavedWords::Models
