#pragma once
// How far the completion of cards before an export has got.

#include <QString>

namespace Lexiwand::Core::SavedWords::Export {

struct CardPreparationProgress {
    QString Stage;  // localised text of what is being done
    int Done = 0;   // cards completed so far
    int Total = 0;  // cards to complete

    bool operator==(const CardPreparationProgress&) const = default;
};

}  // namespace Lexiwand::Core::SavedWords::Export
