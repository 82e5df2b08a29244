#pragma once
// The value records an AnkiCollection is made of. Two records are equal when all their members are
// equal; ToString() lists the type name and every member, for logs and test failures.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace Lexiwand::AnkiPackage {

// One card template of a note type.
struct AnkiCardType {
    QString Name;
    int64_t Ordinal = 0;  // the card type's number within its note type, 0 for the first
    QString QuestionFormat;
    QString AnswerFormat;

    bool operator==(const AnkiCardType&) const = default;
    QString ToString() const;
};

// When Anki makes a card of a note (its "req" entry): when any, or all, of these fields are not
// empty. Anki checks it whenever it generates cards, for instance when a note changes.
struct AnkiCardRequirement {
    int64_t Ordinal = 0;  // the card type's
    bool All = false;
    std::vector<int> FieldOrdinals;

    bool operator==(const AnkiCardRequirement&) const = default;
};

// A note type: its fields and the card types that turn a note into cards.
class AnkiNoteType {
public:
    // Throws ArgumentError when cardTypes is empty. Without requirements the first card type
    // needs the first field and the others none Anki knows of.
    AnkiNoteType(int64_t id, QString name, std::vector<AnkiCardType> cardTypes, QStringList fieldNames,
                 std::optional<QString> css = std::nullopt, std::vector<AnkiCardRequirement> requirements = {});

    int64_t Id() const { return m_id; }
    const QString& Name() const { return m_name; }
    const std::vector<AnkiCardType>& CardTypes() const { return m_cardTypes; }
    const QStringList& FieldNames() const { return m_fieldNames; }
    // The note type's stylesheet; absent when it has none.
    const std::optional<QString>& Css() const { return m_css; }
    const std::vector<AnkiCardRequirement>& Requirements() const { return m_requirements; }

    bool operator==(const AnkiNoteType&) const = default;
    QString ToString() const;

private:
    int64_t m_id;
    QString m_name;
    std::vector<AnkiCardType> m_cardTypes;
    QStringList m_fieldNames;
    std::optional<QString> m_css;
    std::vector<AnkiCardRequirement> m_requirements;
};

struct AnkiNote {
    int64_t Id = 0;
    QString Guid;  // chosen by the caller
    int64_t NoteTypeId = 0;
    QStringList Fields;  // in the note type's field order

    bool operator==(const AnkiNote&) const = default;
    QString ToString() const;
};

struct AnkiCard {
    int64_t Id = 0;
    AnkiNote Note;  // a copy of the note the card belongs to
    int64_t NoteCardTypeOrdinal = 0;

    bool operator==(const AnkiCard&) const = default;
    QString ToString() const;
};

struct AnkiDeck {
    int64_t Id = 0;
    QString Name;
    std::vector<AnkiCard> Cards;  // in creation order

    bool operator==(const AnkiDeck&) const = default;
    QString ToString() const;
};

// A media file of the collection: stored in the package as entry "<Id>", named FileName inside
// the notes, read from FilePath when the package is written.
struct MediaResource {
    int64_t Id = 0;  // position among the collection's media, from 0
    QString FileName;
    QString FilePath;

    bool operator==(const MediaResource&) const = default;
    QString ToString() const;
};

}  // namespace Lexiwand::AnkiPackage
