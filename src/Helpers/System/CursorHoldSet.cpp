/*
 * Tracks holds as a set of ids under one mutex and calls the cursor only when the set starts or
 * stops being empty.
 */
#include "Helpers/System/CursorHoldSet.h"

#include <utility>

namespace Lexiwand::Helpers::System {

void CursorHoldSet::Hold::Release() {
    // Ids start at 1, so 0 marks a hold already released.
    if (m_id) m_owner.Release(std::exchange(m_id, 0));
}

CursorHoldSet::CursorHoldSet(std::shared_ptr<Platform::X11::IBusyCursor> cursor) : m_cursor(std::move(cursor)) {}

std::unique_ptr<CursorHoldSet::Hold> CursorHoldSet::Show() {
    std::lock_guard lock(m_mutex);
    if (m_holds.empty() && !m_installed) m_installed = m_cursor->Install();
    const uint64_t id = m_nextId++;
    m_holds.insert(id);
    return std::unique_ptr<Hold>(new Hold(*this, id));
}

void CursorHoldSet::Release(uint64_t id) {
    std::lock_guard lock(m_mutex);
    // After ForceRestore an old id is no longer in the set, so its late release cannot end a newer
    // hold's cursor.
    if (m_holds.erase(id) && m_holds.empty()) UninstallLocked();
}

void CursorHoldSet::ForceRestore() {
    std::lock_guard lock(m_mutex);
    m_holds.clear();
    UninstallLocked();
}

bool CursorHoldSet::IsInstalled() const {
    std::lock_guard lock(m_mutex);
    return m_installed;
}

// The caller must hold m_mutex.
void CursorHoldSet::UninstallLocked() {
    if (!m_installed) return;
    m_installed = false;
    m_cursor->Restore();
}

}  // namespace Lexiwand::Helpers::System
