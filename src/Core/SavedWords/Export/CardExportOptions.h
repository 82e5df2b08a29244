#pragma once
// What an export or a synchronisation puts into the notes. The export dialog fills it from the
// Export* settings, the Anki synchronisation from the AnkiSync* settings.

#include "Core/SavedWords/Export/ScreenshotExport.h"

namespace Lexiwand::Core::SavedWords::Export {

struct CardExportOptions {
    bool WordAudio = true;      // the spoken word in each note (missing audio is made first)
    bool ReverseCards = false;  // a reverse card besides the forward one
    ScreenshotExport Screenshots = ScreenshotExport::Whole;

    bool operator==(const CardExportOptions&) const = default;
};

}  // namespace Lexiwand::Core::SavedWords::Export
