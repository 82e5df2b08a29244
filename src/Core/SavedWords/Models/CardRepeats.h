#pragma once
// How many saved cards share a word: the repeat key of a card is its written language tag, ":"
// and its word (the dictionary form, or the word as met when that is blank), trimmed. The table is
// built on first use and dropped (Invalidate) by the cards service on every change. UI thread.

#include "Core/SavedWords/Models/Card.h"
#include "Helpers/ObservableCollectionEx.h"

#include <QHash>
#include <QString>

#include <optional>

namespace Lexiwand::Core::SavedWords::Models {

class CardRepeats {
public:
    explicit CardRepeats(const Helpers::ObservableCollectionEx<CardPtr>& cards) : m_cards(cards) {}

    // Repeat key (compared without regard to case) -> number of cards.
    const QHash<QString, int>& Counts() const;
    int CountOf(const Card& card) const;
    // The count of a repeat key made by CountedAs.
    int CountOfKey(const QString& key) const { return Counts().value(Folded(key), 0); }
    // How Counts holds a key (in place when the key is not shared).
    static QString Folded(QString key) { return std::move(key).toLower(); }
    void Invalidate() { m_counts.reset(); }

    static QString CountedAs(const Card& card);
    static QString CountedAs(const QString& word, const QString& languageTag);
    // "{n} time(s)" with the plural form of n (One, Few or Many).
    static QString TimesText(int n);
    // The plural form's name TimesText uses: "One", "Few" or "Many".
    static QString PluralForm(int n);

private:
    const Helpers::ObservableCollectionEx<CardPtr>& m_cards;
    mutable std::optional<QHash<QString, int>> m_counts;
};

}  // namespace Lexiwand::Core::SavedWords::Models
