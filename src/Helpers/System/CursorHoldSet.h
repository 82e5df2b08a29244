#pragma once
// Counted busy-cursor holds: the first hold shows the busy cursor, releasing the last one (or a
// forced restore) puts the previous cursor back. Safe from any thread; installing and restoring
// happen under one lock, so a restore never interleaves with an install.

#include "Platform/X11/IBusyCursor.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace Lexiwand::Helpers::System {

class CursorHoldSet {
public:
    // One taken hold. Releasing twice does nothing; destruction releases. Must not outlive its set.
    class Hold {
    public:
        ~Hold() { Release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        void Release();

    private:
        friend class CursorHoldSet;
        Hold(CursorHoldSet& owner, uint64_t id) : m_owner(owner), m_id(id) {}
        CursorHoldSet& m_owner;
        uint64_t m_id;
    };

    explicit CursorHoldSet(std::shared_ptr<Platform::X11::IBusyCursor> cursor);
    // Takes a hold; with no hold and no busy cursor shown yet, shows it. When that fails the hold
    // is still given; the next attempt comes when every hold is gone.
    std::unique_ptr<Hold> Show();
    // Drops every hold and puts the previous cursor back when the busy one is shown.
    void ForceRestore();
    bool IsInstalled() const;

private:
    void Release(uint64_t id);
    void UninstallLocked();

    mutable std::mutex m_mutex;
    std::shared_ptr<Platform::X11::IBusyCursor> m_cursor;
    std::set<uint64_t> m_holds;
    uint64_t m_nextId = 1;
    bool m_installed = false;
};

}  // namespace Lexiwand::Helpers::System
