/*
 * Gives the records their text form and checks a note type as it is built. The texts nest: a deck
 * prints its cards, and a card prints its whole note, so a note with several cards in a deck
 * appears once per card.
 */
#include "AnkiPackage/AnkiRecords.h"

#include "Platform/Exceptions.h"

namespace Lexiwand::AnkiPackage {

namespace {
QString ListOf(const QStringList& values) { return QStringLiteral("[") + values.join(QStringLiteral(", ")) + QStringLiteral("]"); }

template <typename Record>
QString ListOf(const std::vector<Record>& records) {
    // The list built here is a QStringList, so the final call picks the overload above and does
    // not recurse.
    QStringList texts;
    for (const Record& record : records) texts << record.ToString();
    return ListOf(texts);
}
}  // namespace

AnkiNoteType::AnkiNoteType(int64_t id, QString name, std::vector<AnkiCardType> cardTypes, QStringList fieldNames,
                           std::optional<QString> css, std::vector<AnkiCardRequirement> requirements)
    : m_id(id), m_name(std::move(name)), m_cardTypes(std::move(cardTypes)), m_fieldNames(std::move(fieldNames)),
      m_css(std::move(css)), m_requirements(std::move(requirements)) {
    if (m_requirements.empty()) m_requirements.push_back({0, false, {0}});
    // The check reads the member because the parameter has already been moved from.
    if (m_cardTypes.empty()) throw Platform::ArgumentError(QStringLiteral("AnkiNoteType needs at least one AnkiCardType"));
}

QString AnkiCardType::ToString() const {
    // One arg() call with several strings replaces all markers in a single pass, so a "%2" inside
    // a name or template stays as it is. Chained calls would substitute into it.
    return QStringLiteral("AnkiCardType { Name = %1, Ordinal = %2, QuestionFormat = %3, AnswerFormat = %4 }")
        .arg(Name, QString::number(Ordinal), QuestionFormat, AnswerFormat);
}

QString AnkiNoteType::ToString() const {
    // An absent stylesheet prints like an empty one, although the two compare unequal.
    return QStringLiteral("AnkiNoteType { Id = %1, Name = %2, CardTypes = %3, FieldNames = %4, Css = %5 }")
        .arg(QString::number(m_id), m_name, ListOf(m_cardTypes), ListOf(m_fieldNames), m_css.value_or(QString()));
}

QString AnkiNote::ToString() const {
    return QStringLiteral("AnkiNote { Id = %1, Guid = %2, NoteTypeId = %3, Fields = %4 }")
        .arg(QString::number(Id), Guid, QString::number(NoteTypeId), ListOf(Fields));
}

QString AnkiCard::ToString() const {
    return QStringLiteral("AnkiCard { Id = %1, Note = %2, NoteCardTypeOrdinal = %3 }")
        .arg(QString::number(Id), Note.ToString(), QString::number(NoteCardTypeOrdinal));
}

QString AnkiDeck::ToString() const {
    return QStringLiteral("AnkiDeck { Id = %1, Name = %2, Cards = %3 }").arg(QString::number(Id), Name, ListOf(Cards));
}

QString MediaResource::ToString() const {
    return QStringLiteral("MediaResource { Id = %1, FileName = %2, FilePath = %3 }").arg(QString::number(Id), FileName, FilePath);
}

}  // namespace Lexiwand::AnkiPackage
