#pragma once
// What one card row of the saved-words list shows, worked out from its card view model: the word
// and translation with the search hit marked, the repeat badge, and a one-line snippet of a
// matched field the row does not show (with a badge naming further matched fields). The delegate
// paints it; keeping it apart from painting lets it be checked without pixels. UI thread.

#include "Core/SavedWords/ViewModels/CardViewModel.h"

#include <QString>

namespace Lexiwand::Core::SavedWords::Views {

// A highlighted range of a text; Length 0 highlights nothing.
struct TextHighlight {
    int Start = -1;
    int Length = 0;
    bool operator==(const TextHighlight&) const = default;
    // The range when it lies inside `text`, otherwise no highlight.
    static TextHighlight Within(const QString& text, int start, int length);
    bool IsEmpty() const { return Length == 0; }
};

struct SavedWordListRow {
    QString Word;
    TextHighlight WordHighlight;
    QString Translation;
    TextHighlight TranslationHighlight;
    bool TranslationVisible = false;
    QString LanguageTag;
    QString CefrLevel;

    bool RepeatBadgeVisible = false;
    QString RepeatText;     // "×" and the count
    QString RepeatToolTip;

    bool SnippetVisible = false;
    QString SnippetLabel;   // the matched field's display name
    QString SnippetText;
    TextHighlight SnippetHighlight;
    bool AlsoMatchedVisible = false;
    QString AlsoMatchedText;  // "+" and the number of further matched fields
    QString AlsoMatchedToolTip;

    // The row of `vm`; a row without a view model shows nothing.
    static SavedWordListRow From(const ViewModels::CardViewModel* vm);

    // The widest the word and translation may be in a row `rowWidth` wide: room is kept for the
    // flag, language and CEFR badge, and for the repeat badge when it shows. Never negative.
    static double TextWidth(double rowWidth, bool repeatBadgeVisible);

    // The view model's property changes that change what a row shows.
    static bool AffectsRow(const QString& propertyName);
};

}  // namespace Lexiwand::Core::SavedWords::Views
