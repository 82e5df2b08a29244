/*
 * Merges a scope into an event: tags, extras and the user id only fill gaps, so an event tag a=1
 * survives a scope tag a=2, while a level set on the scope replaces the event's.
 */
#include "Utils/CrashReporting/CrashScope.h"

#include "Utils/CrashReporting/CrashEvent.h"

namespace Lexiwand::Utils::CrashReporting {

void CrashScope::ApplyTo(CrashEvent& event) const {
    for (auto it = m_tags.begin(); it != m_tags.end(); ++it)
        if (!event.Tags.contains(it.key())) event.Tags.insert(it.key(), it.value());
    for (auto it = m_extras.begin(); it != m_extras.end(); ++it)
        if (!event.Extras.contains(it.key())) event.Extras.insert(it.key(), it.value());
    if (event.UserId.isEmpty()) event.UserId = m_userId;
    if (m_level) event.Level = *m_level;
}

}  // namespace Lexiwand::Utils::CrashReporting
