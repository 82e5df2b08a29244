/*
 * Works out what a card's row shows, as plain values without any painting. From reads the view
 * model once and copies its texts, the highlights of a search hit, the repeat badge and, where a
 * hit would otherwise stay unseen, a snippet. TextWidth and AffectsRow serve the layout and the
 * list model, and both have to stay in step with what From and the delegate use.
 */
#include "Core/SavedWords/Views/SavedWordListRow.h"

#include "Core/SavedWords/Models/CardRepeats.h"
#include "Core/SavedWords/Search/SearchText.h"
#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"

#include <algorithm>

namespace Lexiwand::Core::SavedWords::Views {

namespace {
// Room beside the texts for the flag, language button and CEFR badge, and for the repeat badge.
constexpr double kFixedColumns = 68;
// LayoutOf in the delegate repeats this width and the one above as literals.
constexpr double kRepeatBadge = 38;
// Characters of context each side of a hit in the snippet.
constexpr int kSnippetContext = 36;

TextHighlight HighlightOf(const QString& text, const Search::FieldMatch* match) {
    return match ? TextHighlight::Within(text, match->Index, match->Length) : TextHighlight{};
}
}  // namespace

// Comparing with size - length avoids an overflow in start + length. In a text of 10, a hit of 3
// may start at 7 but not at 8. A range that does not fit gives no highlight instead of a shortened
// one.
TextHighlight TextHighlight::Within(const QString& text, int start, int length) {
    if (start < 0 || length <= 0 || start > text.size() - length) return {};
    return {start, length};
}

SavedWordListRow SavedWordListRow::From(const ViewModels::CardViewModel* vm) {
    SavedWordListRow row;
    // Header rows come here with null and get the default row.
    if (!vm) return row;
    const Search::CardMatch* match = vm->SearchMatch();
    row.Word = vm->DisplayWord();
    row.Translation = vm->WordTranslation().value_or(QString());
    row.LanguageTag = vm->LanguageTag();
    row.CefrLevel = vm->CefrLevel().value_or(QString());
    const Search::FieldMatch* wordHit = match ? match->FindByValue(row.Word) : nullptr;
    const Search::FieldMatch* translationHit = match ? match->FindByValue(row.Translation) : nullptr;
    row.WordHighlight = HighlightOf(row.Word, wordHit);
    row.TranslationHighlight = HighlightOf(row.Translation, translationHit);
    row.TranslationVisible = !row.Translation.trimmed().isEmpty();

    const int repeats = vm->RepeatCount();
    // A card saved once has no badge; it starts at two.
    row.RepeatBadgeVisible = repeats > 1;
    if (row.RepeatBadgeVisible) {
        row.RepeatText = QChar(0x00D7) + Platform::GroupedNumber(qlonglong(repeats));
        row.RepeatToolTip = Platform::Format(Platform::LocalizedText("SavedWords_Repeats_Tooltip", "Saved {0}"),
                                             Models::CardRepeats::TimesText(repeats));
    }

    if (!match) return row;
    // The chosen match can point into this local list, so the list must stay unchanged until the
    // snippet is built.
    const std::vector<Search::FieldMatch> hidden = match->Hidden();
    // A hit only in a shown field whose text the row does not show verbatim (the original word of
    // a card that shows its dictionary form) still gets a snippet.
    const Search::FieldMatch* shown = !hidden.empty() ? &hidden.front()
                                      : (!wordHit && !translationHit && !match->Matches().empty())
                                          ? &match->Matches().front()
                                          : nullptr;
    if (!shown) return row;
    row.SnippetVisible = true;
    row.SnippetLabel = shown->Field ? shown->Field->DisplayName() : QString();
    const Search::SearchText::Excerpt excerpt =
        Search::SearchText::Snippet(shown->Value, shown->Index, shown->Length, kSnippetContext);
    row.SnippetText = excerpt.Text;
    // The hit's position is now relative to the excerpt. If the excerpt does not hold the whole
    // hit, Within drops the highlight.
    row.SnippetHighlight = TextHighlight::Within(excerpt.Text, excerpt.Index, shown->Length);
    QStringList others;
    // The first hidden hit is already the snippet, so three hidden hits leave two for the badge.
    for (size_t i = hidden.empty() ? 0 : 1; i < hidden.size(); ++i)
        others << (hidden[i].Field ? hidden[i].Field->DisplayName() : QString());
    row.AlsoMatchedVisible = !others.isEmpty();
    if (row.AlsoMatchedVisible) {
        row.AlsoMatchedText = u'+' + Platform::GroupedNumber(qlonglong(others.size()));
        row.AlsoMatchedToolTip = Platform::Format(Platform::LocalizedText("SavedWords_Search_AlsoMatched", "Also matched: {0}"),
                                                  others.join(QStringLiteral(", ")));
    }
    return row;
}

// A row 400 wide leaves 332, or 294 with the badge; a row narrower than the fixed parts gives 0,
// never a negative width.
double SavedWordListRow::TextWidth(double rowWidth, bool repeatBadgeVisible) {
    return std::max(0.0, rowWidth - kFixedColumns - (repeatBadgeVisible ? kRepeatBadge : 0.0));
}

// Lists the properties that From reads. One that From uses but this list lacks would leave a stale
// row on screen. An empty name counts as a change of everything.
bool SavedWordListRow::AffectsRow(const QString& propertyName) {
    static const QStringList names{QStringLiteral("DisplayWord"), QStringLiteral("WordTranslation"),
                                   QStringLiteral("SearchMatch"),  QStringLiteral("RepeatCount"),
                                   QStringLiteral("LanguageTag"),  QStringLiteral("CefrLevel")};
    return propertyName.isEmpty() || names.contains(propertyName);
}

}  // namespace Lexiwand::Core::SavedWords::Views
