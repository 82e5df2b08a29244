/*
 * Flattens the in-memory collection into plain records for the database writer: four JSON columns,
 * the cards and the notes. The conversion walks the decks twice in the same order, first for
 * cards, then for notes, and stops with an exception before any record is built if there is no
 * note type. A note's search values depend on each other: its first field is stripped to plain
 * text, and the checksum is taken over that result.
 */
#include "AnkiPackage/CollectionFile/InternalConverter.h"

#include "Helpers/HtmlCharacterReferences.h"
#include "AnkiPackage/CollectionFile/JsonColumns.h"
#include "Platform/Exceptions.h"

#include <QCryptographicHash>

#include <chrono>
#include <unordered_set>

namespace Lexiwand::AnkiPackage::CollectionFile {

namespace {

std::vector<Card> CardsInFileOrder(const AnkiCollection& collection) {
    std::vector<Card> cards;
    cards.reserve(collection.Cards().Size());
    for (const auto& [deckId, deck] : collection.Decks()) {
        for (const AnkiCard& card : deck.Cards) {
            Card record;
            record.Id = card.Id;
            record.NoteId = card.Note.Id;
            record.DeckId = deckId;
            record.Ordinal = card.NoteCardTypeOrdinal;
            cards.push_back(std::move(record));
        }
    }
    return cards;
}

// The checksum covers the stripped text, so notes that differ only in markup share it:
// "<b>cat</b>" and "cat" both hash "cat".
Note NoteRecord(const AnkiNote& note, int64_t modificationTime) {
    if (note.Fields.isEmpty())
        throw Platform::InvalidOperation(QStringLiteral("The note %1 has no field value").arg(note.Id));
    Note record;
    record.Id = note.Id;
    record.Guid = note.Guid;
    record.ModelId = note.NoteTypeId;
    record.ModificationDateTime = modificationTime;
    record.Fields = note.Fields;
    record.SortField = InternalConverter::StripHtml(note.Fields.front());
    record.FieldChecksum = InternalConverter::FieldChecksum(record.SortField);
    return record;
}

}  // namespace

Collection InternalConverter::ConvertAnkiCollectionToCollection(const AnkiCollection& collection) {
    // This guards At(0) below, which needs at least one entry; the first note type becomes the
    // current one.
    if (collection.NoteTypes().IsEmpty())
        throw Platform::InvalidOperation(QStringLiteral("The collection has no note type; a package needs at least one"));
    Collection result;
    result.Configuration = JsonColumns::Configuration(collection.NoteTypes().At(0).first);
    result.Models = JsonColumns::Models(collection);
    result.Decks = JsonColumns::Decks(collection);
    result.DecksConfiguration = JsonColumns::DecksConfiguration();

    result.Cards = CardsInFileOrder(collection);
    const int64_t modificationTime =
        std::chrono::duration_cast<std::chrono::seconds>(collection.Clock().UtcNow().time_since_epoch()).count();
    std::unordered_set<int64_t> seen;
    for (const auto& [deckId, deck] : collection.Decks()) {
        for (const AnkiCard& card : deck.Cards) {
            // insert() reports true only for an id not met before, so a note with three cards is
            // converted at its first card and skipped at the other two.
            if (seen.insert(card.Note.Id).second) result.Notes.push_back(NoteRecord(card.Note, modificationTime));
        }
    }
    return result;
}

const QRegularExpression& InternalConverter::MediaReference() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(<img[^>]+src=["']?([^"'>\s]+)["']?[^>]*>|\[sound:([^\]]+)\])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& InternalConverter::HtmlTag() {
    static const QRegularExpression pattern(QStringLiteral("<[^>]+>"));
    return pattern;
}

const QRegularExpression& InternalConverter::HighlightedWord() {
    static const QRegularExpression pattern(QStringLiteral("<u>.*?</u>"), QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

QString InternalConverter::StripHtml(const QString& html) {
    QString text = html;
    // This must precede the tag removal, which would delete an image together with its file name.
    // One group is empty per match, so "\1\2" yields the one that matched.
    text.replace(MediaReference(), QStringLiteral(" \\1\\2 "));
    text.remove(HtmlTag());
    // Decoding comes last so that an escaped "&lt;b&gt;" survives as the text "<b>" and is not
    // removed as a tag.
    return Helpers::HtmlCharacterReferences::Decode(text);
}

int64_t InternalConverter::FieldChecksum(const QString& text) {
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1);
    // Going through uint8_t stops a signed char from being sign-extended, and uint32_t keeps the
    // shift by 24 unsigned: bytes 80 00 00 01 (hex) give 2147483649.
    const auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(digest[i])); };
    return static_cast<int64_t>(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
}

}  // namespace Lexiwand::AnkiPackage::CollectionFile
