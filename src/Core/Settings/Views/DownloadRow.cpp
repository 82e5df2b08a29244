/*
 * Shows one download at a time and owns the cancellation source behind it: Begin hands out the
 * token and shows the row, SetProgress moves the bar, End drops the source and hides the row. A
 * non-null source is what counts as running, so each Begin needs an End to return to idle.
 */
#include "Core/Settings/Views/DownloadRow.h"

#include "Core/Settings/Views/SettingsObservable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace Lexiwand::Core::Settings::Views {

DownloadRow::DownloadRow(QWidget* parent)
    : QWidget(parent), m_text(new QLabel), m_bar(new QProgressBar), m_cancel(new QPushButton) {
    m_cancel->setText(SettingsText("AnalyzerDownload_Cancel", "Cancel"));
    m_cancel->setObjectName(QStringLiteral("DownloadCancelButton"));
    m_text->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_source) m_source->Cancel();
    });
    hide();
}

DownloadRow::~DownloadRow() {
    // A download still running when the page goes away stops with it.
    if (m_source) m_source->Cancel();
}

Platform::CancellationToken DownloadRow::Begin(const QString& text) {
    // A second Begin cancels the earlier token first, since the row can show and cancel only the
    // newest one.
    if (m_source) m_source->Cancel();
    m_source = std::make_unique<Platform::CancellationTokenSource>();
    m_text->setText(text);
    m_bar->setRange(0, 0);
    show();
    return m_source->Token();
}

void DownloadRow::SetProgress(int64_t received, int64_t total) {
    if (total <= 0) {
        m_bar->setRange(0, 0);
        return;
    }
    m_bar->setRange(0, 1000);
    // Scaled to thousandths so that 64-bit byte counts fit the bar's int range: 3,000,000 of
    // 12,000,000 bytes gives 250. More bytes than announced stop at 1000.
    m_bar->setValue(int(std::min<int64_t>(1000, received * 1000 / total)));
}

void DownloadRow::End() {
    m_source.reset();
    hide();
}

}  // namespace Lexiwand::Core::Settings::Views
