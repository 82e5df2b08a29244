#pragma once
// The migration scripts shipped beside the program: one "<timestamp>_<Name>.sql" file per schema
// change, applied in name order (the 14-digit timestamp leads, so name order is creation order).

#include <QString>

#include <vector>

namespace Lexiwand::Database {

struct MigrationScript {
    // The file name without its extension, e.g. "20260812094500_AddGenderAndArticleToCards".
    QString Id;
    QString Path;
};

class MigrationScripts {
public:
    // The "*.sql" files directly in `folder` (the extension in any letter case; subfolders are not
    // searched), ordered by name code unit by code unit.
    static std::vector<MigrationScript> List(const QString& folder);
    // The script's text: a byte-order mark decides the encoding and is dropped, otherwise UTF-8.
    // Throws IoError naming the file when it cannot be read.
    static QString ReadText(const QString& path);
    // Empty or only white space: nothing to run.
    static bool IsBlank(const QString& text);
};

}  // namespace Lexiwand::Database
