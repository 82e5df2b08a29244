/*
 * Builds up a collection in memory: decks, note types, notes with their cards, and media files. A
 * note needs its deck and note type to be there already, so those are added first. Generated ids
 * start from the clock in milliseconds and count up past any already taken. Bad arguments are
 * reported by throwing ArgumentError before anything is stored.
 */
#include "AnkiPackage/AnkiCollection.h"

#include "Platform/Exceptions.h"

#include <algorithm>

namespace Lexiwand::AnkiPackage {

using Platform::ArgumentError;

AnkiCollection::AnkiCollection(Platform::IClock& clock) : m_clock(clock) {
    AddDeck(1, QStringLiteral("Default"));
}

int64_t AnkiCollection::UtcMilliseconds() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(m_clock.UtcNow().time_since_epoch()).count();
}

// Two decks made in the same millisecond t get ids t and t + 1. A name already in use is refused
// by AddDeck.
int64_t AnkiCollection::CreateDeck(const QString& name) {
    int64_t id = UtcMilliseconds();
    while (m_decks.Contains(id)) ++id;
    AddDeck(id, name);
    return id;
}

void AnkiCollection::AddDeck(int64_t id, const QString& name) {
    if (m_decks.Contains(id))
        throw ArgumentError(QStringLiteral("The collection already has a deck with id %1").arg(id));
    if (TryGetDeckByName(name))
        throw ArgumentError(QStringLiteral("The collection already has a deck with the name ") + name);
    m_decks.TryAdd(id, AnkiDeck{id, name, {}});
}

// Compares names exactly, including case, and returns a pointer to the stored deck, or null when
// none matches.
const AnkiDeck* AnkiCollection::TryGetDeckByName(const QString& name) const {
    for (const auto& [id, deck] : m_decks)
        if (deck.Name == name) return &deck;
    return nullptr;
}

void AnkiCollection::AddNoteType(AnkiNoteType noteType) {
    // Read before the move below, since noteType must not be used once it has been moved from.
    const int64_t id = noteType.Id();
    if (!m_noteTypes.TryAdd(id, std::move(noteType)))
        throw ArgumentError(QStringLiteral("The collection already has a note type with id %1").arg(id));
}

void AnkiCollection::CreateNote(const QString& guid, int64_t id, int64_t deckId, int64_t noteTypeId,
                                const QStringList& fieldValues, const std::vector<int64_t>& cardTypeOrdinals) {
    AnkiDeck* deck = m_decks.Find(deckId);
    if (!deck) throw ArgumentError(QStringLiteral("Unknown deck id '%1' in this collection").arg(deckId));
    const AnkiNoteType* noteType = m_noteTypes.Find(noteTypeId);
    if (!noteType) throw ArgumentError(QStringLiteral("Unknown note type '%1' in this collection").arg(noteTypeId));
    // Fewer values than fields are accepted; only a surplus is refused.
    if (fieldValues.size() > noteType->FieldNames().size())
        throw ArgumentError(QStringLiteral("Cannot create a note with more fields (%1) than the note type (%2)")
                                .arg(fieldValues.size())
                                .arg(noteType->FieldNames().size()));

    while (m_notes.Contains(id)) ++id;
    // The requested id is a starting point: if 100 and 101 are taken, the note is stored as 102.
    const AnkiNote note{id, guid, noteType->Id(), fieldValues};
    m_notes.TryAdd(id, note);

    for (const AnkiCardType& cardType : noteType->CardTypes()) {
        // An empty list means a card for each card type. Otherwise only listed ordinals get one,
        // and an ordinal the note type lacks is ignored.
        if (!cardTypeOrdinals.empty() &&
            std::find(cardTypeOrdinals.begin(), cardTypeOrdinals.end(), cardType.Ordinal) == cardTypeOrdinals.end())
            continue;
        int64_t cardId = UtcMilliseconds();
        while (m_cards.Contains(cardId)) ++cardId;
        AnkiCard card{cardId, note, cardType.Ordinal};
        // The deck gets a copy first, because the next line moves the card into the
        // collection-wide map.
        deck->Cards.push_back(card);
        m_cards.TryAdd(cardId, std::move(card));
    }
}

// Accepts a single path component: "a/b.png" and ".." are refused, while "a..b.png" passes.
// Control characters are refused too, including DEL and the range 0x80 to 0x9F.
bool AnkiCollection::IsSafeMediaFileName(const QString& fileName) {
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")) return false;
    return std::none_of(fileName.begin(), fileName.end(), [](QChar c) {
        return c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F ||
               (c.unicode() >= 0x80 && c.unicode() < 0xA0);
    });
}

void AnkiCollection::AddMedia(const QString& fileName, const QString& filePath) {
    if (!IsSafeMediaFileName(fileName))
        throw ArgumentError(QStringLiteral("'%1' cannot be a media file name: it must be one plain file name").arg(fileName));
    // The number is the count before insertion, so the first file gets 0 and the next 1. The
    // result of TryAdd is dropped, so a repeated name does not throw.
    m_media.TryAdd(fileName, MediaResource{static_cast<int64_t>(m_media.Size()), fileName, filePath});
}

}  // namespace Lexiwand::AnkiPackage
