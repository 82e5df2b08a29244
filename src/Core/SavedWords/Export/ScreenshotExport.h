#pragma once
// Which picture of a card's screenshot goes into an export; the values are stored in settings.

namespace Lexiwand::Core::SavedWords::Export {

enum class ScreenshotExport {
    Whole = 0,     // the screenshot as saved, or the user's crop
    Sentence = 1,  // cut to the sentence's area when one is known
    None = 2,      // no picture
};

}  // namespace Lexiwand::Core::SavedWords::Export
