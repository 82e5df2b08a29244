#pragma once
// A line that shows a download under way where it was started (the OCR language picker, the
// engine box): a text, a progress bar (moving while the size is unknown) and a Cancel button that
// cancels the token handed out by Begin. Hidden while idle. UI thread only.

#include "Platform/CancellationToken.h"

#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Lexiwand::Core::Settings::Views {

class DownloadRow : public QWidget {
public:
    explicit DownloadRow(QWidget* parent = nullptr);
    ~DownloadRow() override;

    // Shows the row with `text` and returns the token its Cancel button cancels.
    Platform::CancellationToken Begin(const QString& text);
    // total <= 0: unknown size.
    void SetProgress(int64_t received, int64_t total);
    void End();
    bool IsRunning() const { return m_source != nullptr; }
    QPushButton* CancelButton() const { return m_cancel; }

private:
    QLabel* m_text;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    std::unique_ptr<Platform::CancellationTokenSource> m_source;
};

}  // namespace Lexiwand::Core::Settings::Views
