#pragma once
// The pages of the main window, with the tags its menu items carry.

#include <QString>
#include <optional>

namespace Lexiwand::Core {

enum class MainPage { Dictionaries, SavedWords, Settings };

// "Dictionaries", "SavedWords", "Settings".
QString MainPageTag(MainPage page);
// The page a menu tag names; nothing for any other tag.
std::optional<MainPage> MainPageFromTag(const QString& tag);

}  // namespace Lexiwand::Core
