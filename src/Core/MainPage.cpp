/*
 * Turns pages into tags and back; the reverse lookup tries the forward mapping on a fixed list, so
 * a new page needs both a case and a list entry.
 */
#include "Core/MainPage.h"

namespace Lexiwand::Core {

QString MainPageTag(MainPage page) {
    switch (page) {
    case MainPage::Dictionaries: return QStringLiteral("Dictionaries");
    case MainPage::SavedWords: return QStringLiteral("SavedWords");
    case MainPage::Settings: return QStringLiteral("Settings");
    }
    return {};
}

std::optional<MainPage> MainPageFromTag(const QString& tag) {
    for (MainPage page : {MainPage::Dictionaries, MainPage::SavedWords, MainPage::Settings})
        if (tag == MainPageTag(page)) return page;
    return std::nullopt;
}

}  // namespace Lexiwand::Core
