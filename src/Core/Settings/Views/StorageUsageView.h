#pragma once
// How much disk space the program takes: its name, publisher and install date, the total, a bar of
// one coloured segment per storage category (largest first) with a legend, and buttons to scan
// again and to open the data folder. It scans only when asked (Refresh); only the newest scan
// updates the view, a stale result is kept for the next Render. The first scan shows a loading
// line; later scans keep the previous bar while they run. UI thread only; the scan runs on the pool.

#include "Helpers/StorageUsageScan.h"
#include "Platform/CancellationToken.h"
#include "Platform/Tasks.h"

#include <QColor>
#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;

namespace Lexiwand::Core::Settings::Views {

struct StorageFolders {
    QString Local, Temporary, Installed;
    // The package's folders (PackageHelper).
    static StorageFolders OfPackage();
};

class StorageUsageView : public QWidget {
public:
    explicit StorageUsageView(StorageFolders folders = StorageFolders::OfPackage(), QWidget* parent = nullptr);
    ~StorageUsageView() override;

    // Starts a new scan (cancelling a running one); completes when this scan has ended.
    Platform::Task<void> Refresh();
    // Cancels the running scan, if any; what is shown stays.
    void CancelScan();
    bool IsScanning() const { return m_scanning; }
    void Render();

    const std::optional<std::vector<Helpers::StorageUsageEntry>>& Entries() const { return m_entries; }
    QWidget* LoadingPanel() const { return m_loading; }
    QWidget* ContentPanel() const { return m_content; }
    QWidget* Bar() const { return m_bar; }
    QListWidget* Legend() const { return m_legend; }
    QLabel* TotalText() const { return m_total; }
    QPushButton* RefreshButton() const { return m_refresh; }

    // The size text: B and KB and MB as whole numbers, GB with one decimal, in `locale`.
    static QString FormatBytes(int64_t bytes, const QLocale& locale = QLocale());
    static QColor ColorOf(Helpers::StorageCategory category, bool dark);
    // The mount point of the filesystem holding `path` (links followed), or "" when unknown.
    static QString DataDriveRoot(const QString& path);

protected:
    void changeEvent(QEvent* event) override;

private:
    StorageFolders m_folders;
    std::optional<std::vector<Helpers::StorageUsageEntry>> m_entries;
    std::shared_ptr<Platform::CancellationTokenSource> m_current;
    bool m_scanning = false;
    QWidget* m_loading;
    QWidget* m_content;
    QLabel* m_name;
    QLabel* m_publisher;
    QLabel* m_size;
    QLabel* m_total;
    QWidget* m_bar;
    QHBoxLayout* m_barLayout;
    QListWidget* m_legend;
    QPushButton* m_refresh;
    QPushButton* m_openFolder;
};

// The localised name of a category ("Offline dictionaries").
QString StorageCategoryLabel(Helpers::StorageCategory category);

}  // namespace Lexiwand::Core::Settings::Views
