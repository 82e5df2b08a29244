#pragma once
// Watches one key (the overlay's Alt and Ctrl interactions) by polling the desktop's key state
// every 50 ms on the UI thread, and tells when it goes down or up. A press shorter than one tick
// may go unseen. Create, start, stop and dispose on the UI thread; the signal comes there too.

#include "Platform/X11/DesktopPlatform.h"

#include <QObject>
#include <QTimer>
#include <cstdint>

namespace Lexiwand::Helpers::System {

class KeyStateListenerHelper : public QObject {
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 50;

    // Not polling until Start. `keyboard` must outlive the helper.
    explicit KeyStateListenerHelper(uint32_t virtualKey,
                                    Platform::X11::IKeyboardState& keyboard = Platform::X11::DesktopPlatform::DefaultKeyboard(),
                                    QObject* parent = nullptr);
    ~KeyStateListenerHelper() override;

    // Start and stop polling (nothing happens when already in that state). Both throw
    // ObjectDisposed after Dispose.
    void Start();
    void Stop();
    // Once: stops polling and disconnects every receiver of the signal.
    void Dispose();

signals:
    // The key's new state: true = down. Starts from "up".
    void EffectiveKeyStateChanged(bool down);

private:
    void Poll();
    void ThrowIfDisposed() const;

    uint32_t m_virtualKey;
    Platform::X11::IKeyboardState& m_keyboard;
    QTimer m_timer;
    bool m_lastDown = false;
    bool m_disposed = false;
};

}  // namespace Lexiwand::Helpers::System
