#pragma once
// What one successful export wrote.

#include <QString>

namespace Lexiwand::Core::SavedWords::ViewModels {

struct ExportOutcome {
    QString FilePath;         // the written file
    int WordCount = 0;        // cards exported
    int IncompleteCount = 0;  // cards still lacking data after preparation; 0 for text files

    bool operator==(const ExportOutcome&) const = default;
};

}  // namespace Lexiwand::Core::SavedWords::ViewModels
