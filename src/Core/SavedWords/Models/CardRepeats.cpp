/*
 * Counts cards by a key of language and word, and words a count for display. The table is filled
 * at the first question after Invalidate. Cards being counted and cards being asked about go
 * through the same CountedAs and Folded, which is what makes their keys meet.
 */
#include "Core/SavedWords/Models/CardRepeats.h"

#include "Core/SavedWords/Models/LanguageTags.h"
#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"

namespace Lexiwand::Core::SavedWords::Models {

const QHash<QString, int>& CardRepeats::Counts() const {
    if (!m_counts) {
        QHash<QString, int> counts;
        counts.reserve(m_cards.Count());
        for (const CardPtr& card : m_cards) ++counts[Folded(CountedAs(*card))];
        m_counts = std::move(counts);
    }
    return *m_counts;
}

int CardRepeats::CountOf(const Card& card) const { return Counts().value(Folded(CountedAs(card)), 0); }

QString CardRepeats::CountedAs(const QString& word, const QString& languageTag) {
    const QString tag = LanguageTags::ToWrittenLanguageTag(languageTag);
    const QStringView trimmed = QStringView(word).trimmed();
    QString key;
    key.reserve(tag.size() + 1 + trimmed.size());
    // The word " Haus " tagged "DE-at" gives "de:Haus"; its case is left for Folded to remove.
    key.append(tag).append(u':').append(trimmed);
    return key;
}

QString CardRepeats::CountedAs(const Card& card) {
    const bool blank = !card.DictionaryForm || QStringView(*card.DictionaryForm).trimmed().isEmpty();
    return CountedAs(blank ? card.OriginalWord : *card.DictionaryForm, card.LanguageTag);
}

QString CardRepeats::PluralForm(int n) {
    const int lastTwo = n % 100;
    const int last = n % 10;
    // Tested before the last digit, since 12 ends in 2 yet takes Many, while 21 and 22 go on to
    // One and Few.
    if (lastTwo >= 11 && lastTwo <= 14) return QStringLiteral("Many");
    if (last == 1) return QStringLiteral("One");
    if (last >= 2 && last <= 4) return QStringLiteral("Few");
    return QStringLiteral("Many");
}

QString CardRepeats::TimesText(int n) {
    const QString format =
        Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("SavedWords_Times") + PluralForm(n));
    return Platform::Format(format, n);
}

}  // namespace Lexiwand::Core::SavedWords::Models
