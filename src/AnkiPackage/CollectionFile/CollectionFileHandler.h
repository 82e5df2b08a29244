#pragma once
// Writes an AnkiCollection as a collection database file ("collection.anki21" of a package).

#include "AnkiPackage/AnkiCollection.h"

#include <QString>

namespace Lexiwand::AnkiPackage::CollectionFile {

class CollectionFileHandler {
public:
    // Converts the collection and builds the database in the empty or missing file at path;
    // returns path. Blocking; the collection is only read. Throws InvalidOperation for a collection
    // that cannot be converted (before anything is written) and Sql::SqliteException for database failures.
    static QString WriteCollectionFile(const QString& path, const AnkiCollection& collection);
};

}  // namespace Lexiwand::AnkiPackage::CollectionFile
