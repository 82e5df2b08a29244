/*
 * A timer calls Poll, which compares the key's state with the last one seen and emits only on a
 * change.
 */
#include "Helpers/System/KeyStateListenerHelper.h"

#include "Platform/Exceptions.h"

#include <utility>

namespace Lexiwand::Helpers::System {

KeyStateListenerHelper::KeyStateListenerHelper(uint32_t virtualKey, Platform::X11::IKeyboardState& keyboard,
                                               QObject* parent)
    : QObject(parent), m_virtualKey(virtualKey), m_keyboard(keyboard) {
    m_timer.setInterval(kPollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &KeyStateListenerHelper::Poll);
}

KeyStateListenerHelper::~KeyStateListenerHelper() { Dispose(); }

void KeyStateListenerHelper::ThrowIfDisposed() const {
    if (m_disposed) throw Platform::ObjectDisposed(QStringLiteral("KeyStateListenerHelper"));
}

void KeyStateListenerHelper::Start() {
    ThrowIfDisposed();
    if (!m_timer.isActive()) m_timer.start();
}

void KeyStateListenerHelper::Stop() {
    ThrowIfDisposed();
    // m_lastDown is kept, so a change made while stopped is reported at the first tick after the
    // next Start.
    m_timer.stop();
}

void KeyStateListenerHelper::Dispose() {
    // The destructor calls this too, so a second run must do nothing.
    if (std::exchange(m_disposed, true)) return;
    m_timer.stop();
    m_timer.disconnect(this);
    disconnect(this, &KeyStateListenerHelper::EffectiveKeyStateChanged, nullptr, nullptr);
}

void KeyStateListenerHelper::Poll() {
    const bool down = m_keyboard.IsKeyDown(m_virtualKey);
    if (down == m_lastDown) return;
    // Stored before the signal, so a receiver that causes another Poll does not get the same
    // change twice.
    m_lastDown = down;
    emit EffectiveKeyStateChanged(down);
}

}  // namespace Lexiwand::Helpers::System
