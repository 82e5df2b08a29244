#include "Helpers/System/DesktopBusyCursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <utility>

namespace Lexiwand::Helpers::System {

namespace {

// Runs fn on the GUI thread (now when already there); false without a GUI application.
bool OnGuiThread(std::function<void()> fn) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return false;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::AutoConnection);
    return true;
}

}  // namespace

bool DesktopBusyCursor::Install() {
    m_rootInstalled = m_root.Install();
    m_ownWindowsInstalled = OnGuiThread([] { QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); });
    return m_rootInstalled || m_ownWindowsInstalled;
}

void DesktopBusyCursor::Restore() {
    if (std::exchange(m_rootInstalled, false)) m_root.Restore();
    if (std::exchange(m_ownWindowsInstalled, false)) OnGuiThread([] { QGuiApplication::restoreOverrideCursor(); });
}

}  // namespace Lexiwand::Helpers::System
