#pragma once
// The collection as the collection database stores it: the col row's numbers and JSON columns,
// and one record per note and per card, in the order they are written.

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

namespace Lexiwand::AnkiPackage::CollectionFile {

// Anki's card types; every card this writer makes is new.
enum class CardLearningType : int32_t { New = 0, Learning = 1, Review = 2, Relearning = 3 };

struct Note {
    int64_t Id = 0;
    QString Guid;
    int64_t ModelId = 0;
    int64_t ModificationDateTime = 0;  // UTC, whole Unix seconds
    int64_t UpdateSequenceNumber = 0;
    QString Tags;
    QStringList Fields;
    QString SortField;      // the stripped first field
    int64_t FieldChecksum = 0;  // of SortField
    int64_t Flags = 0;
    QString Data;

    bool operator==(const Note&) const = default;
};

struct Card {
    int64_t Id = 0;
    int64_t NoteId = 0;
    int64_t DeckId = 0;
    int64_t Ordinal = 0;
    int64_t ModificationTime = 0;
    int64_t UpdateSequenceNumber = 0;
    CardLearningType LearningType = CardLearningType::New;
    int64_t Queue = 0;
    int64_t Due = 0;
    int64_t Interval = 0;
    int64_t EaseFactor = 0;
    int64_t ReviewsCount = 0;
    int64_t LapsesCount = 0;
    int64_t Left = 0;
    int64_t OriginalDue = 0;
    int64_t OriginalDid = 0;
    int64_t Flags = 0;
    QString Data;

    bool operator==(const Card&) const = default;
};

struct Collection {
    int64_t Id = 1;
    int64_t CreationDateTime = 0;
    int64_t LastModifiedDateTime = 0;
    int64_t SchemaModificationDateTime = 0;
    int64_t Version = 11;
    int64_t Dirty = 0;
    int64_t UpdateSequenceNumber = 0;
    int64_t LastSyncDateTime = 0;
    nlohmann::ordered_json Configuration;       // conf
    nlohmann::ordered_json Models;              // models: note type id -> note type
    nlohmann::ordered_json Decks;               // decks: deck id -> deck
    nlohmann::ordered_json DecksConfiguration;  // dconf: options group id -> options
    QString Tags = QStringLiteral("{}");
    std::vector<Card> Cards;  // in file order
    std::vector<Note> Notes;  // in file order, each once
};

}  // namespace Lexiwand::AnkiPackage::CollectionFile
