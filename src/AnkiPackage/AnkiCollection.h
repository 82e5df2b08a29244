#pragma once
// The in-memory Anki collection that card export and Anki sync fill before AnkiFileWriter writes
// it as a package: decks, note types, notes with their cards, and media files.
//
// It assigns the ids Anki needs (unique within the collection; derived from the clock where the
// caller gives none) and keeps the collection consistent: a failed call throws ArgumentError and
// changes nothing. Nothing is ever removed, and every table reads back in insertion order, which
// decides the order of decks, cards and notes in the package, the current note type and the names
// of the media entries.
//
// Not thread-safe: one task at a time, and no changes while a package is written from it.

#include "AnkiPackage/AnkiRecords.h"
#include "AnkiPackage/InsertionOrderedMap.h"
#include "Platform/Clock.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace Lexiwand::AnkiPackage {

class AnkiCollection {
public:
    // A collection holding only the deck "Default" with id 1. `clock` (UTC time) seeds deck and card
    // ids and the notes' modification time when the collection is written; it must outlive the
    // collection.
    explicit AnkiCollection(Platform::IClock& clock = Platform::IClock::System());

    // Adds an empty deck under a free clock-derived id and returns that id. Throws when a deck of
    // exactly that name (case-sensitive) exists.
    int64_t CreateDeck(const QString& name);
    // The deck of exactly that name, or null. The pointer is valid until the next change.
    const AnkiDeck* TryGetDeckByName(const QString& name) const;

    // Throws when a note type with the same id exists.
    void AddNoteType(AnkiNoteType noteType);

    // Adds a note under `id`, or under the next free id above it (the caller is not told), and one
    // card per card type of the note type whose ordinal is in `cardTypeOrdinals` (every card type
    // when it is empty), appended to the deck's card list. Throws for an unknown deck or note type,
    // or for more field values than the note type has fields; fewer values are accepted. A note
    // whose ordinals match no card type is stored without cards and is not written.
    void CreateNote(const QString& guid, int64_t id, int64_t deckId, int64_t noteTypeId, const QStringList& fieldValues,
                    const std::vector<int64_t>& cardTypeOrdinals = {});

    // Registers a media file once: a file name already registered (exact, case-sensitive) keeps its
    // first path. Throws ArgumentError for a name that is not one plain file name (empty, "." or
    // "..", a path separator or a control character): Anki refuses packages holding such names.
    void AddMedia(const QString& fileName, const QString& filePath);

    // The tables, in insertion order.
    const InsertionOrderedMap<int64_t, AnkiNoteType>& NoteTypes() const { return m_noteTypes; }
    const InsertionOrderedMap<int64_t, AnkiDeck>& Decks() const { return m_decks; }
    const InsertionOrderedMap<int64_t, AnkiNote>& Notes() const { return m_notes; }
    const InsertionOrderedMap<int64_t, AnkiCard>& Cards() const { return m_cards; }
    const InsertionOrderedMap<QString, MediaResource>& Media() const { return m_media; }

    Platform::IClock& Clock() const { return m_clock; }

    // True for a name Anki accepts as a media file name.
    static bool IsSafeMediaFileName(const QString& fileName);

private:
    void AddDeck(int64_t id, const QString& name);
    int64_t UtcMilliseconds() const;

    Platform::IClock& m_clock;
    InsertionOrderedMap<int64_t, AnkiNoteType> m_noteTypes;
    InsertionOrderedMap<int64_t, AnkiDeck> m_decks;
    InsertionOrderedMap<int64_t, AnkiNote> m_notes;
    InsertionOrderedMap<int64_t, AnkiCard> m_cards;
    InsertionOrderedMap<QString, MediaResource> m_media;
};

}  // namespace Lexiwand::AnkiPackage
