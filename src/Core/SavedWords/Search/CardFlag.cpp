/*
 * Builds the three search flags once for the whole process and looks them up by name. SearchTerm
 * resolves "is:" names through Find, and the suggestion list follows the order of All.
 */
#include "Core/SavedWords/Search/CardFlag.h"

#include "Platform/AppHandles.h"

namespace Lexiwand::Core::SavedWords::Search {

const QString& CardFlag::DisplayName() const {
    // The first call fills a mutable member with no lock, so calls for one flag must not overlap.
    if (!m_displayName)
        m_displayName = Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("SavedWords_SearchFlag_") + m_name);
    return *m_displayName;
}

const std::vector<const CardFlag*>& CardFlag::All() {
    // Never deleted, so a flag's address stays valid and can serve as its identity.
    static const std::vector<const CardFlag*> all = {
        new CardFlag(QStringLiteral("incomplete"), [](const Models::Card& c, auto) { return !c.MissingFields().empty(); }),
        new CardFlag(QStringLiteral("complete"), [](const Models::Card& c, auto) { return c.MissingFields().empty(); }),
        new CardFlag(QStringLiteral("repeated"),
                     [](const Models::Card& c, const Models::CardRepeats* repeats) {
                         return repeats && repeats->CountOf(c) > 1;
                     }),
    };
    return all;
}

const CardFlag* CardFlag::Find(const QString& name) {
    for (const CardFlag* flag : All())
        if (flag->Name().compare(name, Qt::CaseInsensitive) == 0) return flag;
    return nullptr;
}

}  // namespace Lexiwand::Core::SavedWords::Search
