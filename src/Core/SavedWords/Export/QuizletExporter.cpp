/*
 * Turns saved cards into tab-separated text lines, one per card and in the given order. Both
 * halves of a line pass through Flatten, so the only tab left is the one put between them.
 */
#include "Core/SavedWords/Export/QuizletExporter.h"

#include <QRegularExpression>

namespace Lexiwand::Core::SavedWords::Export {

namespace {
bool IsBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }
}  // namespace

QStringList QuizletExporter::BuildLines(const std::vector<Models::CardPtr>& cards) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(cards.size()));
    for (const Models::CardPtr& card : cards) lines.append(BuildLine(*card));
    return lines;
}

QString QuizletExporter::BuildLine(const Models::Card& card) {
    // A dictionary form of spaces alone counts as blank, so such a card exports the word as it was
    // met.
    const QString term = IsBlank(card.DictionaryForm) ? card.OriginalWord : *card.DictionaryForm;
    return Flatten(term) + u'\t' + Flatten(card.WordTranslation.value_or(QString()));
}

QString QuizletExporter::Flatten(const QString& text) {
    // \s with Unicode properties covers every white-space character, not only ASCII ones.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString flat = text;
    flat.replace(whitespace, QStringLiteral(" "));
    return flat.trimmed();
}

}  // namespace Lexiwand::Core::SavedWords::Export
