/*
 * Builds the games list of the settings page and carries out what the user does in it. Data flows
 * one way: handlers change the profile or the games service, and the widgets follow through each
 * row's binding table and through the collection subscription, which rebuilds all rows. Slow or
 * blocking work, such as picking a window or probing a process, runs on the pool, and the
 * coroutine checks that the section still exists before it goes on. The desktop is reached through
 * the Services functions, whose empty members the constructor fills, so handlers call them without
 * testing for null.
 */
#include "Core/Games/Views/GamesSettingsSection.h"

#include "Components/BindingTable.h"
#include "Components/DialogHost.h"
#include "Core/Games/ElevatedFreezeService.h"
#include "Core/Games/Manipulation.h"
#include "Helpers/System/WindowPickerHelper.h"
#include "Helpers/System/WindowProcessHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/Tasks.h"
#include "Platform/X11/X11WindowSystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

namespace Lexiwand::Core::Games::Views {

using Helpers::System::SuspendReach;
using Platform::LocalizedText;
using Platform::X11::WindowId;

namespace {

// The box deletes itself on closing, as nobody keeps a pointer to it. It travels as a parameter of
// the coroutine lambda, not as a capture: parameters are copied into the coroutine's frame, while
// captures would die with the temporary lambda at the first suspension. Plain text keeps markup
// characters in a message literal.
void ShowMessage(const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    Platform::FireAndForget([](QMessageBox* dialog) -> Platform::Task<void> {
        co_await Components::DialogHost::ShowAsync(dialog);
    }(box), QStringLiteral("GamesSettingsSection.Dialog"));
}

// Gives 0 when the window system in use is not the X11 one; callers treat 0 as an unknown process.
uint32_t ServerPid(WindowId window) {
    auto* x11 = dynamic_cast<Platform::X11::X11WindowSystem*>(&Platform::X11::DesktopPlatform::Default().Windows);
    return x11 ? x11->ServerProcessId(window) : 0;
}

// The client window (the one with WM_STATE) at or below a window manager's frame.
WindowId ClientOf(Display* display, WindowId window, Atom wmState, int depth = 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A read of length zero fetches no data and only tells the property's type. The type stays 0
    // when the window lacks the property, so a type other than 0 marks the client.
    if (XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &data)
            == Success) {
        if (data) XFree(data);
        if (type != 0) return window;
    }
    // Limits the recursion: windows at depths 0 to 5 are tested for the property, but those at
    // depth 5 are not searched for children.
    if (depth > 4) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &n)) return 0;
    WindowId found = 0;
    // XQueryTree lists children from bottom to top, so counting down tries the topmost first. With
    // n = 3 the order is 2, 1, 0, and the loop ends at the first hit.
    for (unsigned int i = n; i-- > 0 && !found;) found = ClientOf(display, children[i], wmState, depth + 1);
    if (children) XFree(children);
    return found;
}

}  // namespace

// Blocks its thread until a click or a key press, on a connection of its own, so it must not run
// on the UI thread. A Window of 0 in the result stands for a cancelled pick, a click on the bare
// desktop or a failed grab.
PickedWindow GamesSettingsSection::PickWindowOnScreen() {
    PickedWindow picked;
    auto x = Platform::X11::X11Connection::TryOpen();
    if (!x) return picked;
    Display* display = x->Get();
    const Cursor cross = XCreateFontCursor(display, XC_crosshair);
    // Another client may hold the pointer for a moment (a menu closing, the click that started the
    // picker): try again for a second before giving up.
    int grab = GrabNotViewable;
    for (int attempt = 0; attempt < 50; ++attempt) {
        grab = XGrabPointer(display, x->Root(), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, cross, CurrentTime);
        // Only the two results that mean another client is in the way are worth another try;
        // success and other failures end the loop at once.
        if (grab != AlreadyGrabbed && grab != GrabFrozen) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (grab != GrabSuccess) {
        XFreeCursor(display, cross);
        return picked;
    }
    // Grabbed so that a key press reaches the loop below whichever window has the focus.
    XGrabKeyboard(display, x->Root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    WindowId frame = 0;
    for (bool done = false; !done;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ButtonPress) {
            // The grab is on the root window, so subwindow is the root's child under the pointer:
            // usually the window manager's frame, not the game's own window. It is 0 over the bare
            // desktop.
            frame = event.xbutton.subwindow;
            done = true;
        } else if (event.type == KeyPress) {
            done = true;  // any key cancels
        }
    }
    XUngrabKeyboard(display, CurrentTime);
    XUngrabPointer(display, CurrentTime);
    XFreeCursor(display, cross);
    // Without a window manager nothing carries WM_STATE: the clicked top-level window is the client.
    if (frame) {
        picked.Window = ClientOf(display, frame, x->Intern("WM_STATE"));
        if (!picked.Window) picked.Window = frame;
    }
    // Sends the ungrabs and waits until the server has handled them, so the user has the pointer
    // back before the process lookups below.
    XSync(display, False);
    if (!picked.Window) return picked;
    const uint32_t pid = ServerPid(picked.Window);
    picked.Title = Helpers::System::WindowProcessHelper::GetWindowTitle(picked.Window);
    picked.ExecutableName = Helpers::System::WindowProcessHelper::GetExecutableNameByPid(pid);
    picked.ExecutablePath = pid ? Helpers::System::WindowProcessHelper::GetProcessNameByPid_AccessRights(pid) : QString();
    return picked;
}

GamesSettingsSection::GamesSettingsSection(GamesService& games, Services services, QWidget* parent)
    : QWidget(parent), m_games(games), m_services(std::move(services)) {
    // From here on each service left empty gets its default, so a caller can replace a single one
    // and keep the rest.
    if (!m_services.PickWindow) m_services.PickWindow = &PickWindowOnScreen;
    if (!m_services.ReachOf)
        m_services.ReachOf = [](const QString& name) { return Helpers::System::WindowProcessHelper::ReachOf(name); };
    if (!m_services.FindMainWindow)
        m_services.FindMainWindow = [](const QString& name) {
            return Helpers::System::WindowPickerHelper::FindMainWindowByExecutable(name);
        };
    // A window counts as reachable when the name of its process's executable can be read; a null
    // name and an exception both mean it is not.
    if (!m_services.CanReachWindow)
        m_services.CanReachWindow = [](WindowId window) {
            try {
                return !Helpers::System::WindowProcessHelper::GetExecutableName(window).isNull();
            } catch (...) {
                return false;
            }
        };
    if (!m_services.MakeBorderless) m_services.MakeBorderless = &Manipulation::MakeWindowBorderless;
    if (!m_services.ShowDialog) m_services.ShowDialog = &ShowMessage;
    if (!m_services.Freeze) m_services.Freeze = &ElevatedFreezeService::Instance();

    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    m_expander = new QToolButton(this);
    m_expander->setObjectName(QStringLiteral("GamesExpander"));
    m_expander->setCheckable(true);
    m_expander->setChecked(true);
    m_expander->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_expander->setText(LocalizedText("Settings_Games_Header", "Games"));
    m_expander->setArrowType(Qt::DownArrow);
    auto* add = new QPushButton(LocalizedText("Settings_Games_Add", "Add game…"), this);
    add->setObjectName(QStringLiteral("AddGame"));
    add->setToolTip(LocalizedText("Settings_Games_Add_Tip", "Click the game's window after pressing this button."));
    header->addWidget(m_expander);
    header->addStretch();
    header->addWidget(add);
    layout->addLayout(header);
    m_list = new QWidget(this);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(16, 0, 0, 0);
    layout->addWidget(m_list);
    // Connected after setChecked above, so the initial state does not run SetExpanded while m_list
    // is still null.
    connect(m_expander, &QToolButton::toggled, this, [this](bool on) { SetExpanded(on); });
    connect(add, &QPushButton::clicked, this, [this] { Platform::FireAndForget(AddGameAsync(), QStringLiteral("AddGame_Click")); });

    auto alive = m_alive;
    // The lambda holds its own share of the flag, so the flag can still be read after the section
    // is gone. It must be tested before anything that uses this.
    m_subscription = m_games.Games().SubscribeCollectionChanged([this, alive](const auto&) {
        if (*alive) Rebuild();
    });
    // The subscription reports later changes only; the profiles already in the list get their rows
    // here.
    Rebuild();
}

GamesSettingsSection::~GamesSettingsSection() {
    *m_alive = false;
    // The flag is lowered before this, so a notification that still arrives finds it false and
    // leaves the section alone.
    m_games.Games().Unsubscribe(m_subscription);
}

bool GamesSettingsSection::IsExpanded() const {
    return m_expander->isChecked();
}

void GamesSettingsSection::SetExpanded(bool expanded) {
    // When this changes the state, toggled calls SetExpanded once more. The nested call finds the
    // state already set and emits nothing, so the recursion ends there.
    m_expander->setChecked(expanded);
    m_expander->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_list->setVisible(expanded);
}

int GamesSettingsSection::RowCount() const {
    return int(m_rowWidgets.size());
}

// Rows are matched by pointer, not by executable name: another profile object with equal contents
// finds nothing.
QWidget* GamesSettingsSection::RowOf(const GameProfilePtr& profile) const {
    for (const Row& row : m_rowWidgets)
        if (row.Profile == profile) return row.Widget;
    return nullptr;
}

// Throws away all rows and makes new ones in the collection's order, so widget pointers from RowOf
// are stale after any change of the list.
void GamesSettingsSection::Rebuild() {
    for (Row& row : m_rowWidgets) {
        // The bindings go first because their lambdas hold raw pointers to the row's labels and
        // boxes.
        row.Bindings.reset();
        // Later: the change may come from a click on this very row's button.
        m_rows->removeWidget(row.Widget);
        row.Widget->hide();
        row.Widget->deleteLater();
    }
    m_rowWidgets.clear();
    for (const GameProfilePtr& profile : m_games.Games()) {
        Row row = MakeRow(profile);
        m_rows->addWidget(row.Widget);
        m_rowWidgets.push_back(std::move(row));
    }
}

// Creates the widgets of one profile, binds them to its properties and connects the user's
// actions. The bindings write from profile to widget; the signal handlers write from widget to
// profile. The widget belongs to m_list as its Qt parent, while the returned Row owns the bindings
// and shares the profile.
GamesSettingsSection::Row GamesSettingsSection::MakeRow(const GameProfilePtr& profile) {
    auto* row = new QWidget(m_list);
    // Tooltips detect rich text by themselves, so the name is escaped to keep any markup
    // characters literal.
    row->setToolTip(Qt::convertFromPlainText(profile->ExecutableName()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("Icon"));
    icon->setFixedSize(32, 32);
    icon->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(row);
    name->setObjectName(QStringLiteral("DisplayName"));
    name->setTextFormat(Qt::PlainText);
    auto* focus = new QCheckBox(LocalizedText("Settings_Games_FocusOverlay", "Overlay takes focus"), row);
    focus->setObjectName(QStringLiteral("FocusOverlay"));
    auto* mode = new QComboBox(row);
    mode->setObjectName(QStringLiteral("FreezeMode"));
    // The order of these entries is a rule: the index is cast straight to GameFreezeMode and back,
    // so a new mode must take the same place here as its value in the enumeration.
    mode->addItem(LocalizedText("Settings_Games_FreezeMode_None", "Game keeps running"));
    mode->addItem(LocalizedText("Settings_Games_FreezeMode_Frame", "Show a still screenshot"));
    mode->addItem(LocalizedText("Settings_Games_FreezeMode_Process", "Pause the game"));
    // Read once, when the row is made: the pause entry stays visible but cannot be chosen.
    if (!profile->CanSuspend())
        if (auto* model = qobject_cast<QStandardItemModel*>(mode->model())) model->item(2)->setEnabled(false);
    auto* warning = new QLabel(QStringLiteral("⚠"), row);
    warning->setObjectName(QStringLiteral("SuspendWarning"));
    static const QString protectedText =
        LocalizedText("Settings_Games_Protected_Content",
                      "Lexiwand cannot pause this game: its process does not accept signals from this program.");
    warning->setToolTip(protectedText);
    auto* borderless = new QPushButton(LocalizedText("Settings_Games_Borderless", "Borderless window"), row);
    borderless->setObjectName(QStringLiteral("Borderless"));
    auto* remove = new QPushButton(LocalizedText("Settings_Games_Remove", "Remove"), row);
    remove->setObjectName(QStringLiteral("Remove"));
    layout->addWidget(icon);
    layout->addWidget(name, 1);
    layout->addWidget(mode);
    layout->addWidget(warning);
    layout->addWidget(focus);
    layout->addWidget(borderless);
    layout->addWidget(remove);

    // The click handlers hold the profile weakly, so a row waiting for its deferred deletion does
    // not keep a removed profile alive, and a late click on it does nothing.
    const std::weak_ptr<GameProfile> weak = profile;
    auto bindings = std::make_unique<Components::BindingTable>();
    // A raw pointer is enough for the bindings: the Row that owns them also shares the profile,
    // and its members are destroyed in reverse order, bindings before profile.
    GameProfile* p = profile.get();
    bindings->Add({"Icon"}, [p, icon] {
        if (p->Icon().isNull()) {
            // A label shows either a picture or a text, so the old picture is dropped before the
            // substitute character is set.
            icon->setPixmap({});
            icon->setText(QStringLiteral("🎮"));
        } else {
            icon->setPixmap(QPixmap::fromImage(p->Icon().scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
    });
    bindings->Add({"DisplayName"}, [p, name] { name->setText(p->DisplayName()); });
    bindings->Add({"FocusOverlay"}, [p, focus] {
        // Keeps the box silent while the profile's value is copied into it, so a change from
        // elsewhere is not taken for an edit by the user.
        const QSignalBlocker block(focus);
        focus->setChecked(p->FocusOverlay());
    });
    bindings->Add({"FreezeMode"}, [p, mode] {
        const QSignalBlocker block(mode);
        mode->setCurrentIndex(FreezeModeIndex(p->FreezeMode()));
    });
    // Listed under both properties because either can change the answer: the icon shows for a
    // blocked game in Process mode and disappears when the user picks another mode.
    bindings->Add({"FreezeMode", "IsSuspendBlocked"},
                  [p, warning] { warning->setVisible(SuspendWarningVisible(p->FreezeMode(), p->IsSuspendBlocked())); });
    bindings->Attach(p);
    connect(focus, &QCheckBox::clicked, this, [this, weak](bool checked) {
        if (auto p = weak.lock()) ChangeFocusOverlay(p, checked);
    });
    // Fires when the user closes the drop-down with a choice (not for programmatic changes).
    connect(mode, &QComboBox::activated, this, [this, weak](int index) {
        if (auto p = weak.lock()) Platform::FireAndForget(ChangeFreezeModeAsync(p, index), QStringLiteral("GameFreezeMode_DropDownClosed"));
    });
    connect(borderless, &QPushButton::clicked, this, [this, weak] {
        if (auto p = weak.lock()) Platform::FireAndForget(MakeBorderlessAsync(p), QStringLiteral("GameFullscreen_Click"));
    });
    connect(remove, &QPushButton::clicked, this, [this, weak] {
        if (auto p = weak.lock()) RemoveGame(p);
    });
    return {profile, row, std::move(bindings)};
}

// Waits for the user's click on a pool thread, then continues with the games service. A cancelled
// pick ends without a message, and an exception from the picker is reported and ends it as well.
Platform::Task<void> GamesSettingsSection::AddGameAsync() {
    QPointer<GamesSettingsSection> self(this);
    // Copied so that the pool thread does not touch the section, which may be destroyed while the
    // user is still choosing.
    auto pick = m_services.PickWindow;
    PickedWindow picked;
    try {
        picked = co_await Platform::RunOnPool([pick] { return pick(); });
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("AddGame_Click"));
        co_return;
    }
    if (!self || !picked.Window || picked.ExecutableName.isEmpty()) co_return;
    // No row is made here; rows come from the collection subscription when the list changes.
    m_games.Resolve(picked.ExecutableName, picked.Title, picked.ExecutablePath, picked.Window);
    SetExpanded(true);
}

void GamesSettingsSection::ChangeFocusOverlay(const GameProfilePtr& profile, bool allowed) {
    // Both values are set before the save is requested, so the save covers the choice and its mark
    // as the user's.
    profile->SetFocusOverlay(allowed);
    profile->SetIsUserModified(true);
    m_games.SaveInBackground();
}

Platform::Task<void> GamesSettingsSection::ChangeFreezeModeAsync(const GameProfilePtr& profile, int index) {
    // Picking the entry that is already active counts as no edit: nothing is saved and the profile
    // is not marked as the user's.
    if (index < 0 || index == FreezeModeIndex(profile->FreezeMode())) co_return;
    profile->SetFreezeMode(static_cast<GameFreezeMode>(index));
    profile->SetIsUserModified(true);
    m_games.SaveInBackground();
    // The choice is saved by now, whatever the check below finds; only pausing depends on reaching
    // the game's process.
    if (profile->FreezeMode() != GameFreezeMode::Process) co_return;
    QPointer<GamesSettingsSection> self(this);
    auto reachOf = m_services.ReachOf;
    const QString executable = profile->ExecutableName();
    const SuspendReach reach = co_await Platform::RunOnPool([reachOf, executable] { return reachOf(executable); });
    if (!self) co_return;
    profile->SetIsSuspendBlocked(reach == SuspendReach::Stripped);
    // Stripped is final, so the user is only told. Refused can be solved by the helper. Any other
    // result needs nothing more.
    if (reach == SuspendReach::Stripped) {
        m_services.ShowDialog(LocalizedText("Settings_Games_Protected_Title", "This game cannot be paused"),
                              LocalizedText("Settings_Games_Protected_Content",
                                            "Lexiwand cannot pause this game: its process does not accept signals from this program."));
    } else if (reach == SuspendReach::Refused) {
        // Ask for the rights now, while the user is here, not when the overlay opens over the game.
        ElevatedFreezeService* freeze = m_services.Freeze;
        // Cleared before the request, so a refusal given earlier does not carry over to this new
        // choice.
        freeze->SetDeclined(false);
        co_await freeze->EnsureAsync();
    }
}

// Checks in order that the game runs and that its window may be changed, each failure with its own
// message. An exception from the change itself is only reported to crash reporting, without a
// dialog.
Platform::Task<void> GamesSettingsSection::MakeBorderlessAsync(const GameProfilePtr& profile) {
    const WindowId window = m_services.FindMainWindow(profile->ExecutableName());
    if (!window) {
        m_services.ShowDialog(LocalizedText("Settings_Games_NotRunning_Title", "The game is not running"),
                              LocalizedText("Settings_Games_NotRunning_Content", "Start the game, then try again."));
        co_return;
    }
    if (!m_services.CanReachWindow(window)) {
        m_services.ShowDialog(LocalizedText("Settings_AdminRequired_Title", "Not allowed"),
                              LocalizedText("Settings_AdminRequired_Content",
                                            "The game runs as another user: Lexiwand cannot change its window."));
        co_return;
    }
    try {
        co_await m_services.MakeBorderless(window);
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("GameFullscreen_Click"));
    }
}

void GamesSettingsSection::RemoveGame(const GameProfilePtr& profile) {
    // The row disappears through the collection subscription, which may rebuild the list while the
    // click on its button is still being handled.
    m_games.Remove(profile);
}

}  // namespace Lexiwand::Core::Games::Views
