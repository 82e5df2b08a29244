/*
 * Takes the collection through model and rows to tables; both conversions finish before the path
 * is first touched, so a collection that cannot be converted leaves the file as it was.
 */
#include "AnkiPackage/CollectionFile/CollectionFileHandler.h"

#include "AnkiPackage/CollectionFile/DatabaseMapper.h"
#include "AnkiPackage/CollectionFile/DatabaseReader.h"
#include "AnkiPackage/CollectionFile/InternalConverter.h"

namespace Lexiwand::AnkiPackage::CollectionFile {

QString CollectionFileHandler::WriteCollectionFile(const QString& path, const AnkiCollection& collection) {
    const Collection model = InternalConverter::ConvertAnkiCollectionToCollection(collection);
    DatabaseReader::CreateAndPopulateDatabaseTables(path, DatabaseMapper::ConvertModelsToDb(model));
    return path;
}

}  // namespace Lexiwand::AnkiPackage::CollectionFile
