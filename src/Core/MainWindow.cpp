/*
 * Builds the window around a menu whose selection drives everything: NavigateTo only changes the
 * current row, and the row-change signal leads to OnSelectionChanged, which shows or builds the
 * page. The tag stored in each menu item links the row, the page value and the cached page widget.
 * The constructor restores the placement and closeEvent stores it through the same settings
 * container. Activation combines Qt's own calls with a direct message to the window manager.
 */
#include "Core/MainWindow.h"

#include "Helpers/PackageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/SettingsContainer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>

namespace Lexiwand::Core {

using Platform::LocalizedText;

namespace {
constexpr int kTagRole = Qt::UserRole;
constexpr int kUpdateRequired = 2;

QWidget* PlaceholderPage(MainPage page) {
    auto* label = new QLabel(MainPageTag(page));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Asks the window manager to activate the window as a pager would (source 2): managers that
// refuse focus to applications starting in the background still honour that.
void RequestActivation(QWidget* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    // Does nothing without an X11 display or while the window is hidden, so callers have to show
    // the window first.
    if (!display || !window->isVisible()) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window->winId());
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    // The message goes to the root window with the substructure masks, which is how a window
    // manager receives client requests. The flush afterwards sends it now instead of leaving it in
    // Xlib's output buffer.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}
}  // namespace

// The store is held by reference, so a container passed in must outlive the window.
MainWindow::MainWindow(Platform::SettingsContainer* placementStore, PageFactory pages, QWidget* parent)
    : QMainWindow(parent),
      m_placementStore(placementStore ? *placementStore
                                      : Platform::SettingsContainer::Local(QStringLiteral("ApplicationSettings"))),
      m_pages(pages ? std::move(pages) : PageFactory(PlaceholderPage)),
      m_menu(new QListWidget),
      m_content(new QStackedWidget),
      m_updateButton(new QPushButton),
      m_header(new QHBoxLayout) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(LocalizedText("AppName", "Lexiwand"));
    setWindowIcon(QIcon(Helpers::PackageHelper::InstalledPath() + QStringLiteral("/Assets/icon.svg")));

    const std::pair<MainPage, QString> items[] = {
        {MainPage::Dictionaries, LocalizedText("MainWindow_Dictionaries", "Dictionaries")},
        {MainPage::SavedWords, LocalizedText("MainWindow_SavedWords", "Saved words")},
        {MainPage::Settings, LocalizedText("MainWindow_Settings", "Settings")},
    };
    for (const auto& [page, label] : items) {
        auto* item = new QListWidgetItem(label, m_menu);
        // Lookups go by this tag and not by the visible label, which changes with the language.
        item->setData(kTagRole, MainPageTag(page));
    }
    m_menu->setFixedWidth(200);
    m_updateButton->setText(LocalizedText("MainWindow_Update", "Update"));
    m_updateButton->hide();

    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(m_menu);
    sideLayout->addWidget(m_updateButton);
    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    layout->addWidget(side);
    auto* pageColumn = new QVBoxLayout;
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->addStretch(1);
    pageColumn->addLayout(m_header);
    pageColumn->addWidget(m_content, 1);
    layout->addLayout(pageColumn, 1);
    setCentralWidget(central);

    // Connected before the first row is selected at the end of the constructor; that selection is
    // what builds the first page.
    connect(m_menu, &QListWidget::currentRowChanged, this, &MainWindow::OnSelectionChanged);
    connect(m_updateButton, &QPushButton::clicked, this, [this] {
        if (OnUpdateClicked) OnUpdateClicked();
    });
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // The size for a first run; a saved placement replaces it in the next step.
    resize(1100, 720);
    RestorePlacement();
    // Each side is raised separately: a restored 800 by 700 becomes 900 by 700.
    if (width() < kMinimumWidth) resize(kMinimumWidth, height());
    if (height() < kMinimumHeight) resize(width(), kMinimumHeight);
    m_menu->setCurrentRow(0);
}

void MainWindow::NavigateTo(MainPage page) {
    for (int row = 0; row < m_menu->count(); ++row) {
        if (MainPageFromTag(m_menu->item(row)->data(kTagRole).toString()) == page) {
            m_menu->setCurrentRow(row);
            return;
        }
    }
}

std::optional<MainPage> MainWindow::CurrentPage() const {
    const QListWidgetItem* item = m_menu->currentItem();
    return item ? MainPageFromTag(item->data(kTagRole).toString()) : std::nullopt;
}

void MainWindow::OnSelectionChanged(int row) {
    // The row is -1 when nothing is selected, and there is no item to read then.
    if (row < 0) return;
    const auto page = MainPageFromTag(m_menu->item(row)->data(kTagRole).toString());
    if (!page) return;
    // Pages are built on first visit and kept, like a frame that caches its pages.
    const QString tag = MainPageTag(*page);
    for (int index = 0; index < m_content->count(); ++index) {
        // The object name is the cache key. A page that changes its own object name later would no
        // longer be found and would be built a second time.
        if (m_content->widget(index)->objectName() == tag) {
            m_content->setCurrentIndex(index);
            return;
        }
    }
    QWidget* widget = m_pages(*page);
    // The placeholder is cached like a real page, so the factory is not asked again for this page
    // during the window's life.
    if (!widget) widget = PlaceholderPage(*page);
    widget->setObjectName(tag);
    // The stack takes ownership of the widget, and addWidget returns its index.
    m_content->setCurrentIndex(m_content->addWidget(widget));
}

void MainWindow::SetUpdateButtonVisibility(int updateStatus) {
    m_updateButton->setVisible(updateStatus == kUpdateRequired);
}

void MainWindow::SetUsageMeter(QWidget* meter) {
    // The previous meter is destroyed, not handed back, so callers must not keep using a pointer
    // to it. Deleting it also takes it out of the header layout, and deleting null on the first
    // call is harmless.
    delete m_usageMeter;
    m_usageMeter = meter;
    if (meter) m_header->addWidget(meter);
}

void MainWindow::ActivateFromCode() {
    // A plain show() would leave a minimized window minimized.
    if (isMinimized()) showNormal();
    else show();
    raise();
    activateWindow();
    // Has to follow the show calls above, since a hidden window is skipped. The later repeat is
    // bound to this object, so it is dropped if the window is deleted within the 150 ms.
    RequestActivation(this);
    // A window mapped just now is not yet managed; ask once more when the manager has it.
    QTimer::singleShot(150, this, [this] { RequestActivation(this); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Saved while the window still exists and is shown; accepting the event hides it and leads to
    // its deletion.
    SavePlacement();
    QMainWindow::closeEvent(event);
}

void MainWindow::RestorePlacement() {
    // With nothing saved, the size set in the constructor stays.
    const auto saved = Platform::ValueAs<QString>(m_placementStore.TryGetValue(QString::fromLatin1(kPersistenceId)));
    // restoreGeometry moves a window whose monitor is gone back onto a present one.
    if (saved) restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
}

void MainWindow::SavePlacement() {
    try {
        // The geometry is binary, so base64 makes it plain ASCII text that survives the trip
        // through a string setting. The catch below also keeps exceptions from passing through
        // Qt's event delivery, which does not support them.
        m_placementStore.SetValue(QString::fromLatin1(kPersistenceId), QString::fromLatin1(saveGeometry().toBase64()));
    } catch (...) {
        // A placement that cannot be stored is not worth keeping the window open for.
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("MainWindow.SavePlacement"));
    }
}

}  // namespace Lexiwand::Core
