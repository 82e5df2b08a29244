/*
 * Flattens the collection model into rows that can be bound to SQL as they are: JSON columns
 * become compact text, a note's fields become one string and the learning type becomes a number.
 * Cards and notes keep the model's order.
 */
#include "AnkiPackage/CollectionFile/DatabaseMapper.h"

#include "AnkiPackage/CollectionFile/JsonColumns.h"

namespace Lexiwand::AnkiPackage::CollectionFile {

namespace {
const QChar kFieldSeparator(0x1F);

QString Json(const nlohmann::ordered_json& value) { return QString::fromStdString(JsonColumns::Serialize(value)); }
}  // namespace

ColRow DatabaseMapper::ToDb(const Collection& c) {
    // The row is filled by position, and its first eight members share one type, so swapping two
    // of them would still compile and put values in the wrong columns.
    return ColRow{c.Id, c.CreationDateTime, c.LastModifiedDateTime, c.SchemaModificationDateTime, c.Version, c.Dirty,
                  c.UpdateSequenceNumber, c.LastSyncDateTime, Json(c.Configuration), Json(c.Models), Json(c.Decks),
                  Json(c.DecksConfiguration), c.Tags};
}

NoteRow DatabaseMapper::ToDb(const Note& n) {
    // Fields "cat", "" and "Katze" join with two separators in a row, so an empty field keeps its
    // place.
    return NoteRow{n.Id,   n.Guid, n.ModelId, n.ModificationDateTime, n.UpdateSequenceNumber, n.Tags,
                   n.Fields.join(kFieldSeparator), n.SortField, n.FieldChecksum, n.Flags, n.Data};
}

CardRow DatabaseMapper::ToDb(const Card& c) {
    return CardRow{c.Id,        c.NoteId,       c.DeckId,      c.Ordinal,   c.ModificationTime,
                   c.UpdateSequenceNumber, static_cast<int64_t>(c.LearningType), c.Queue, c.Due, c.Interval,
                   c.EaseFactor, c.ReviewsCount, c.LapsesCount, c.Left, c.OriginalDue, c.OriginalDid, c.Flags, c.Data};
}

DatabaseExtract DatabaseMapper::ConvertModelsToDb(const Collection& collection) {
    DatabaseExtract extract;
    extract.col = ToDb(collection);
    extract.cards.reserve(collection.Cards.size());
    for (const Card& card : collection.Cards) extract.cards.push_back(ToDb(card));
    extract.notes.reserve(collection.Notes.size());
    for (const Note& note : collection.Notes) extract.notes.push_back(ToDb(note));
    return extract;
}

}  // namespace Lexiwand::AnkiPackage::CollectionFile
