/*
 * Measures the program's folders on a pool thread and shows the result as a total, a proportional
 * bar and a legend. Refresh cancels the scan before it, remembers its own cancellation source in
 * m_current and waits for the figures; comparing that source afterwards tells a scan whether it is
 * still the latest one. The figures are kept in m_entries, and Render rebuilds the display from
 * them alone, so a palette change can redraw without measuring again.
 */
#include "Core/Settings/Views/StorageUsageView.h"

#include "Core/Settings/Views/SettingsObservable.h"
#include "Helpers/PackageHelper.h"
#include "Helpers/System/LauncherHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"
#include "Platform/StringFormat.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStorageInfo>
#include <QVBoxLayout>

#include <algorithm>

namespace Lexiwand::Core::Settings::Views {

using Helpers::StorageCategory;
using Helpers::StorageUsageEntry;

namespace {
constexpr int kMinimumSegmentWidth = 10;
constexpr int kGap = 3;

// Lightness runs from 0 to 255, so the middle is the limit: a #202020 window has 32 and counts as
// dark, a white one has 255 and does not.
bool IsDark(const QWidget& widget) { return widget.palette().color(QPalette::Window).lightness() < 128; }

// One category in the bar: a coloured block with rounded outer corners and its size, which hides
// itself when it does not fit instead of showing an ellipsis.
class Segment : public QWidget {
public:
    // left and right are corner radii in pixels. The detail text goes into the tooltip and the
    // accessible name, so the size can still be found when the segment is too narrow to draw it.
    Segment(QString size, QColor color, QColor labelColor, int left, int right, QString detail)
        : m_size(std::move(size)), m_color(color), m_label(labelColor), m_left(left), m_right(right) {
        setToolTip(detail);
        setAccessibleName(detail);
        setMinimumWidth(kMinimumSegmentWidth);
        setMinimumHeight(28);
        // Ignored makes the layout disregard the size hint, so width comes from the stretch factor
        // given in Render and the minimum width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // Whether the size text is drawn at the current width.
    bool ShowsText() const {
        // Must use the same pixel size and weight as paintEvent, or the measured width would not
        // match the drawn text. The 10 pixels are the two 5-pixel side margins used there: a text
        // 40 pixels wide needs a segment of at least 50.
        QFont font = this->font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        return QFontMetrics(font).horizontalAdvance(m_size) + 10 <= width();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        // The outline runs clockwise from the top left. Each corner is a quadratic curve whose
        // control point is the rectangle's own corner; both left corners use m_left and both right
        // ones m_right.
        QPainterPath path;
        path.moveTo(r.left() + m_left, r.top());
        path.lineTo(r.right() - m_right, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + m_right);
        path.lineTo(r.right(), r.bottom() - m_right);
        path.quadTo(r.right(), r.bottom(), r.right() - m_right, r.bottom());
        path.lineTo(r.left() + m_left, r.bottom());
        path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - m_left);
        path.lineTo(r.left(), r.top() + m_left);
        path.quadTo(r.left(), r.top(), r.left() + m_left, r.top());
        painter.fillPath(path, m_color);
        // The block is already painted, so a narrow segment loses only its text.
        if (!ShowsText()) return;
        QFont font = this->font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(m_label);
        painter.drawText(rect().adjusted(5, 0, -5, 0), Qt::AlignCenter, m_size);
    }

private:
    QString m_size;
    QColor m_color, m_label;
    int m_left, m_right;
};

QString Text(const char* key, const char* fallback) { return SettingsText(key, fallback); }
}  // namespace

StorageFolders StorageFolders::OfPackage() {
    // The folders are filled in by position: local data, temporary, installed.
    return {Helpers::PackageHelper::LocalFolderPath(), Helpers::PackageHelper::TemporaryFolderPath(),
            Helpers::PackageHelper::InstalledPath()};
}

QString StorageCategoryLabel(StorageCategory category) {
    // There is no default branch, so compilers that check enum switches can point out a category
    // added without a label. A value outside the list falls through to the "Other" text below.
    switch (category) {
    case StorageCategory::TranslationModel: return Text("Storage_Category_TranslationModel", "Translation model");
    case StorageCategory::LanguagePacks: return Text("Storage_Category_LanguagePacks", "Language packs");
    case StorageCategory::OfflineDictionaries: return Text("Storage_Category_OfflineDictionaries", "Offline dictionaries");
    case StorageCategory::App: return Text("Storage_Category_App", "App");
    case StorageCategory::Screenshots: return Text("Storage_Category_Screenshots", "Screenshots");
    case StorageCategory::Audio: return Text("Storage_Category_Audio", "Audio");
    case StorageCategory::Temporary: return Text("Storage_Category_Temporary", "Temporary files");
    case StorageCategory::Other: return Text("Storage_Category_Other", "Other");
    }
    return Text("Storage_Category_Other", "Other");
}

// Units are steps of 1024, and the unit is chosen before rounding. 1023 gives "1023 B", 1536 gives
// "2 KB" because KB and MB show no decimals, and 1610612736 gives "1.5 GB" in a locale with a
// decimal point.
QString StorageUsageView::FormatBytes(int64_t bytes, const QLocale& culture) {
    // Plain numbers ("1023 B"): the locale's decimal point, no grouping.
    QLocale locale = culture;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    constexpr int64_t kKb = 1024, kMb = kKb * 1024, kGb = kMb * 1024;
    if (bytes < kKb) return Platform::Format(Text("Storage_Size_B", "{0} B"), locale.toString(bytes));
    if (bytes < kMb) return Platform::Format(Text("Storage_Size_KB", "{0} KB"), locale.toString(double(bytes) / kKb, 'f', 0));
    if (bytes < kGb) return Platform::Format(Text("Storage_Size_MB", "{0} MB"), locale.toString(double(bytes) / kMb, 'f', 0));
    return Platform::Format(Text("Storage_Size_GB", "{0} GB"), locale.toString(double(bytes) / kGb, 'f', 1));
}

// Lighter shades are used on a dark window and deeper ones on a light window. The default branch
// covers Other and any category without its own colour.
QColor StorageUsageView::ColorOf(StorageCategory category, bool dark) {
    switch (category) {
    case StorageCategory::TranslationModel: return QColor(dark ? "#B4A0FF" : "#8764B8");
    case StorageCategory::LanguagePacks: return QColor(dark ? "#F2C661" : "#986F0B");
    case StorageCategory::OfflineDictionaries: return QColor(dark ? "#4CC2FF" : "#0F6CBD");
    case StorageCategory::App: return QColor(dark ? "#4FD1D4" : "#038387");
    case StorageCategory::Screenshots: return QColor(dark ? "#6CCB5F" : "#0F7B0F");
    case StorageCategory::Audio: return QColor(dark ? "#E58AD8" : "#C239B3");
    case StorageCategory::Temporary: return QColor(dark ? "#FFA05C" : "#CA5010");
    default: return QColor(dark ? "#9E9E9E" : "#8A8886");
    }
}

QString StorageUsageView::DataDriveRoot(const QString& path) {
    try {
        // Resolving links first means a data folder linked to another drive reports the drive that
        // really holds it. canonicalFilePath returns an empty string for a path that does not
        // exist, and then the path is used as given. An empty result tells Render to leave the
        // drive out.
        const QString real = QFileInfo(path).canonicalFilePath();
        const QStorageInfo storage(real.isEmpty() ? path : real);
        return storage.isValid() ? storage.rootPath() : QString();
    } catch (...) {
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("StorageUsageView.DataDriveRoot"));
        return {};
    }
}

// m_barLayout is built on m_bar, so m_bar has to be initialised before it; the order of
// declaration in the class decides this.
StorageUsageView::StorageUsageView(StorageFolders folders, QWidget* parent)
    : QWidget(parent),
      m_folders(std::move(folders)),
      m_loading(new QLabel(Text("Storage_Loading", "Measuring…"))),
      m_content(new QWidget),
      m_name(new QLabel),
      m_publisher(new QLabel),
      m_size(new QLabel),
      m_total(new QLabel),
      m_bar(new QWidget),
      m_barLayout(new QHBoxLayout(m_bar)),
      m_legend(new QListWidget),
      m_refresh(new QPushButton(Text("Storage_Refresh", "Refresh"))),
      m_openFolder(new QPushButton(Text("Storage_OpenFolder", "Open data folder"))) {
    setObjectName(QStringLiteral("StorageUsage"));
    m_refresh->setObjectName(QStringLiteral("RefreshButton"));
    m_openFolder->setObjectName(QStringLiteral("OpenFolderButton"));
    m_bar->setObjectName(QStringLiteral("StorageBar"));
    for (QLabel* label : {m_name, m_publisher, m_size, m_total}) label->setTextFormat(Qt::PlainText);
    m_barLayout->setContentsMargins(0, 0, 0, 0);
    m_barLayout->setSpacing(kGap);
    m_legend->setFlow(QListView::LeftToRight);
    m_legend->setWrapping(true);
    m_legend->setFrameShape(QFrame::NoFrame);
    m_legend->setMaximumHeight(64);
    m_legend->setSelectionMode(QAbstractItemView::NoSelection);

    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->addWidget(m_name);
    names->addWidget(m_publisher);
    header->addLayout(names, 1);
    header->addWidget(m_size);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->addLayout(header);
    content->addWidget(m_total);
    content->addWidget(m_bar);
    content->addWidget(m_legend);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_openFolder);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_loading);
    layout->addWidget(m_content);
    layout->addLayout(buttons);
    // Neither the loading text nor the content shows until the first Refresh picks one of them.
    m_loading->hide();
    m_content->hide();

    connect(m_refresh, &QPushButton::clicked, this, [this] { Platform::FireAndForget(Refresh(), QStringLiteral("StorageUsageView.Refresh")); });
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        try {
            Helpers::System::LauncherHelper::OpenFolder(m_folders.Local);
        } catch (...) {
            Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("StorageUsageView.OpenFolder"));
        }
    });
}

// Asks a running scan to stop. Its coroutine can still resume later and finds out through its
// QPointer that the view is gone.
StorageUsageView::~StorageUsageView() { CancelScan(); }

// Only signals the token; m_current stays set. The cancelled scan therefore still counts as the
// latest one, and its cancellation handler in Refresh enables the button again.
void StorageUsageView::CancelScan() {
    if (m_current) m_current->Cancel();
}

// Scans can overlap. If B starts while A runs, A is cancelled and m_current becomes B's source;
// when A ends, the comparison fails and it leaves the button and m_scanning alone, and B resets
// them when it ends.
Platform::Task<void> StorageUsageView::Refresh() {
    if (m_current) m_current->Cancel();
    auto source = std::make_shared<Platform::CancellationTokenSource>();
    m_current = source;
    m_scanning = true;
    m_refresh->setEnabled(false);
    // The loading text replaces the content only while there are no figures yet; later scans leave
    // the old ones visible until new ones arrive.
    if (!m_entries) {
        m_loading->show();
        m_content->hide();
    }
    // The view can be deleted while the coroutine is suspended. After the co_await members are
    // reached only through self, which becomes null on deletion; touching this directly would then
    // use freed memory.
    QPointer<StorageUsageView> self(this);
    const Helpers::StorageUsageScan scan(m_folders.Local, m_folders.Temporary, m_folders.Installed);
    const Platform::CancellationToken token = source->Token();
    try {
        // The lambda holds its own copies of the scan and the token, so the pool thread never
        // touches the widget.
        auto entries = co_await Platform::RunOnPool([scan, token] { return scan.Measure(token); });
        if (!self) co_return;
        self->m_entries = std::move(entries);
        if (self->m_current == source) {
            self->m_scanning = false;
            self->Render();
            self->m_loading->hide();
            self->m_content->show();
            self->m_refresh->setEnabled(true);
        }
    } catch (const Platform::OperationCanceled&) {
        if (self && self->m_current == source) {
            self->m_scanning = false;
            self->m_refresh->setEnabled(true);
        }
    } catch (...) {
        // Reported before self is tested, so a failure is recorded even when the view no longer
        // exists.
        Platform::CrashReporting::CaptureException(std::current_exception(), QStringLiteral("StorageUsageView.Refresh"));
        if (self) {
            self->m_loading->hide();
            if (self->m_current == source) {
                self->m_scanning = false;
                self->m_refresh->setEnabled(true);
            }
        }
    }
}

void StorageUsageView::Render() {
    if (!m_entries) return;
    std::vector<StorageUsageEntry> shown;
    for (const StorageUsageEntry& entry : *m_entries)
        if (entry.Bytes > 0) shown.push_back(entry);
    // The largest category comes first. The stable sort keeps categories of equal size in the
    // order the scan returned them.
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.Bytes > b.Bytes; });
    int64_t total = 0;
    for (const StorageUsageEntry& entry : shown) total += entry.Bytes;
    // Entries without bytes were dropped above, so a zero total means there is nothing to draw.
    // Returning here also protects the division by total further down.
    if (total == 0) return;

    m_name->setText(Platform::LocalizedText("AppName", "Lexiwand"));
    const QFileInfo installed(m_folders.Installed);
    // Not every file system records a creation time; where it is missing, the folder's last
    // modification stands in for it.
    const QDateTime installedAt = installed.birthTime().isValid() ? installed.birthTime() : installed.lastModified();
    m_publisher->setText(QStringLiteral("%1  |  %2").arg(Helpers::PackageHelper::Publisher(),
                                                        QLocale().toString(installedAt.toUTC().date(), QLocale::ShortFormat)));
    m_size->setText(FormatBytes(total));
    QString totalText = Platform::Format(Text("Storage_Total", "Total: {0}"), FormatBytes(total));
    const QString root = DataDriveRoot(m_folders.Local);
    if (!root.isEmpty()) totalText += QStringLiteral(" (") + root + QLatin1Char(')');
    m_total->setText(totalText);

    m_legend->clear();
    // takeAt hands the layout item to the caller without deleting it or its widget, so both are
    // deleted here. Otherwise the old segments would remain as children of the bar.
    while (QLayoutItem* item = m_barLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool dark = IsDark(*this);
    const QColor label = dark ? QColor("#1A1A1A") : QColor("#FFFFFF");
    const int count = int(shown.size());
    for (int index = 0; index < count; ++index) {
        const StorageUsageEntry& entry = shown[size_t(index)];
        const QColor color = ColorOf(entry.Category, dark);
        const QString name = StorageCategoryLabel(entry.Category);
        const QString size = FormatBytes(entry.Bytes);
        const QString detail = name + QStringLiteral(" - ") + size;
        QPixmap swatch(12, 12);
        swatch.fill(color);
        // Passing the list as parent adds the item to it and gives it ownership, so the clear()
        // above is enough to free the items of the previous drawing.
        auto* item = new QListWidgetItem(QIcon(swatch), name, m_legend);
        item->setToolTip(detail);
        item->setData(Qt::UserRole, int(entry.Category));
        // Only the outer ends of the bar get the 6-pixel radius, while inner corners get 2. A
        // single category is both first and last, so it is rounded by 6 on both sides.
        auto* segment = new Segment(size, color, label, index == 0 ? 6 : 2, index == count - 1 ? 6 : 2, detail);
        segment->setObjectName(QStringLiteral("Segment_") + Helpers::StorageCategoryName(entry.Category));
        // Proportional widths in thousandths; the minimum width keeps tiny categories visible.
        m_barLayout->addWidget(segment, int(std::max<int64_t>(1, entry.Bytes * 1000 / total)));
    }
}

void StorageUsageView::changeEvent(QEvent* event) {
    // Segment, swatch and label colours are fixed when drawn, so a switch between light and dark
    // needs a full rebuild. Before the first result Render returns at once.
    if (event->type() == QEvent::PaletteChange) Render();
    QWidget::changeEvent(event);
}

}  // namespace Lexiwand::Core::Settings::Views
