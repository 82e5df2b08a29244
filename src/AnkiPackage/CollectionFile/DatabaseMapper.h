#pragma once
// The collection records as table rows of the collection database, one member per column in
// column order.

#include "AnkiPackage/CollectionFile/CollectionModel.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace Lexiwand::AnkiPackage::CollectionFile {

struct ColRow {
    int64_t id = 0, crt = 0, mod = 0, scm = 0, ver = 0, dty = 0, usn = 0, ls = 0;
    QString conf, models, decks, dconf, tags;
};

struct NoteRow {
    int64_t id = 0;
    QString guid;
    int64_t mid = 0, mod = 0, usn = 0;
    QString tags;
    QString flds;  // field values joined with U+001F
    QString sfld;  // text, although the column is declared integer
    int64_t csum = 0, flags = 0;
    QString data;
};

struct CardRow {
    int64_t id = 0, nid = 0, did = 0, ord = 0, mod = 0, usn = 0, type = 0, queue = 0, due = 0, ivl = 0, factor = 0,
            reps = 0, lapses = 0, left = 0, odue = 0, odid = 0, flags = 0;
    QString data;
};

// Every row of a collection database; the revlog and graves tables stay empty.
struct DatabaseExtract {
    ColRow col;
    std::vector<CardRow> cards;
    std::vector<NoteRow> notes;
};

class DatabaseMapper {
public:
    static DatabaseExtract ConvertModelsToDb(const Collection& collection);
    static ColRow ToDb(const Collection& collection);
    static NoteRow ToDb(const Note& note);
    static CardRow ToDb(const Card& card);
};

}  // namespace Lexiwand::AnkiPackage::CollectionFile
