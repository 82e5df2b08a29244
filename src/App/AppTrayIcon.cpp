/*
 * Shows the tray icon and routes its clicks and menu items to the three callbacks given at
 * construction, or to the settings for the app mode. BuildMenu runs once at construction and again
 * on each aboutToShow, reading the shortcut and the mode afresh, so no copy of either is kept
 * here. The icon only borrows the menu, so Dispose, which the destructor also calls, drops the
 * icon while the menu still exists.
 */
#include "App/AppTrayIcon.h"

#include "Core/Settings/AppMode.h"
#include "Core/Settings/SettingsController.h"
#include "Helpers/PackageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QSystemTrayIcon>

namespace Lexiwand::App {

using Platform::LocalizedText;

namespace {

// Runs a menu action; a failure is recorded and the icon keeps working.
void RunGuarded(const AppTrayIcon::Action& action) {
    // Qt does not support exceptions leaving a slot, so they end here; an empty action does
    // nothing.
    try {
        if (action) action();
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("SafeTrayIcon"));
    }
}
}  // namespace

QString AppTrayIcon::IconPath() {
    return Helpers::PackageHelper::InstalledPath() + QStringLiteral("/Assets/icon.svg");
}

AppTrayIcon::AppTrayIcon(Action open, Action recognize, Action exit, Core::Settings::SettingsController& settings,
                         QObject* parent)
    : QObject(parent),
      m_open(std::move(open)),
      m_recognize(std::move(recognize)),
      m_exit(std::move(exit)),
      m_settings(settings),
      m_menu(std::make_unique<TrayMenu>()) {
    // QIcon reports no error for a missing or broken file, so the file is checked and a 16 by 16
    // pixmap is drawn as proof that it renders.
    const QString path = IconPath();
    const QIcon icon(path);
    if (!QFileInfo(path).isFile() || icon.pixmap(16, 16).isNull())
        throw Platform::ArgumentError(QStringLiteral("Failed to load icon from ") + path);
    m_icon = std::make_unique<QSystemTrayIcon>(icon);
    m_icon->setToolTip(QStringLiteral("Lexiwand"));
    m_icon->setContextMenu(m_menu.get());
    connect(m_menu.get(), &QMenu::aboutToShow, this, &AppTrayIcon::BuildMenu);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is a single click; other reasons, such as Context for a right click, run nothing
        // here.
        if (reason == QSystemTrayIcon::Trigger) RunGuarded(m_open);
    });
    BuildMenu();
    m_icon->show();
}

AppTrayIcon::~AppTrayIcon() {
    Dispose();
}

void AppTrayIcon::BuildMenu() {
    // Clearing deletes the actions the menu owns, so the pointers in m_modeItems must go in the
    // same step.
    m_menu->clear();
    m_modeItems.clear();
    // The two modes are one choice: an exclusive group, shown as radio items.
    delete m_modeGroup;
    m_modeGroup = new QActionGroup(m_menu.get());
    m_modeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);

    QAction* open = m_menu->addAction(LocalizedText(QStringLiteral("TrayIcon_MenuFlyout_Open"), "Open"));
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold);
    open->setIcon(QIcon(IconPath()));
    connect(open, &QAction::triggered, this, [this] { RunGuarded(m_open); });

    // Brackets at the ends are stripped one by one: "((Alt+X))" becomes "Alt+X", and an empty
    // result leaves the item without a shortcut.
    QString shortcut = m_settings.KeyboardShortcutReadableString();
    while (shortcut.startsWith(QLatin1Char('('))) shortcut.remove(0, 1);
    while (shortcut.endsWith(QLatin1Char(')'))) shortcut.chop(1);
    QString recognizeText = LocalizedText(QStringLiteral("TrayIcon_MenuFlyout_RecognizeWords"), "Recognize words");
    // Text after a tab is drawn as the item's shortcut, right-aligned.
    if (!shortcut.isEmpty()) recognizeText += QLatin1Char('\t') + shortcut;
    QAction* recognize = m_menu->addAction(recognizeText);
    connect(recognize, &QAction::triggered, this, [this] { RunGuarded(m_recognize); });

    m_menu->addSeparator();
    BuildModeItem(QStringLiteral("AppMode_PopupDictionary/Text"), "Pop-up dictionary",
                  static_cast<int>(Core::Settings::AppMode::PopupDictionary));
    BuildModeItem(QStringLiteral("AppMode_ScreenTranslator/Text"), "Screen translator",
                  static_cast<int>(Core::Settings::AppMode::ScreenTranslator));
    UpdateModeGlyphs();
    m_menu->addSeparator();

    QAction* exit = m_menu->addAction(LocalizedText(QStringLiteral("TrayIcon_MenuFlyout_Exit"), "Exit"));
    exit->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));
    connect(exit, &QAction::triggered, this, [this] { RunGuarded(m_exit); });
}

QAction* AppTrayIcon::BuildModeItem(const QString& key, const char* fallback, int mode) {
    QAction* item = m_menu->addAction(LocalizedText(key, fallback));
    item->setCheckable(true);
    item->setActionGroup(m_modeGroup);
    TrayMenu::SetKeepsMenuOpen(item);
    // The menu can stay open after this click, so no rebuild follows and the check marks are
    // refreshed here from the stored mode.
    connect(item, &QAction::triggered, this, [this, mode] {
        RunGuarded([this, mode] {
            m_settings.SetLexiwandMode(mode);
            UpdateModeGlyphs();
        });
    });
    m_modeItems.emplace_back(item, mode);
    return item;
}

void AppTrayIcon::UpdateModeGlyphs() {
    const int current = m_settings.LexiwandMode();
    // setChecked emits toggled but not triggered, so this cannot call back into SetLexiwandMode.
    for (auto& [item, mode] : m_modeItems) item->setChecked(mode == current);
}

void AppTrayIcon::ShowWarning(const QString& message) {
    if (m_icon && m_icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        m_icon->showMessage(QStringLiteral("Lexiwand"), message, QSystemTrayIcon::Warning);
        return;
    }
    // No parent owns the box: WA_DeleteOnClose frees it, and open() returns at once.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Lexiwand"), message);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void AppTrayIcon::Dispose() {
    // Once m_icon is null, ShowWarning falls back to the message box and Icon() returns null.
    if (!m_icon) return;
    m_icon->hide();
    m_icon.reset();
}

}  // namespace Lexiwand::App
