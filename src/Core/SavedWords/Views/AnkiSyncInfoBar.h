#pragma once
// The saved-words page's bar about a synchronisation into Anki: a severity (0 informational,
// 1 success, 2 warning, 3 error), a message, a close button while closable, one action button and a
// progress panel (the stage's text over a bar that is indeterminate while the maximum is 0).
// Shown while open. UI thread.

#include <QFrame>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace Lexiwand::Core::SavedWords::Views {

class AnkiSyncInfoBar : public QFrame {
    Q_OBJECT
public:
    explicit AnkiSyncInfoBar(QWidget* parent = nullptr);

    void Open();
    void Close();
    bool IsOpen() const { return m_open; }
    int Severity() const { return m_severity; }
    void SetSeverity(int severity);
    QString Message() const;
    void SetMessage(const QString& message);
    bool IsClosable() const;
    void SetClosable(bool closable);
    void SetProgress(const QString& stage, int value, int maximum);

    QPushButton* ActionButton() const { return m_action; }
    QToolButton* CloseButton() const { return m_close; }
    QWidget* ProgressPanel() const { return m_progressPanel; }
    QLabel* StageText() const { return m_stage; }
    QProgressBar* ProgressBar() const { return m_progress; }

private:
    bool m_open = false;
    int m_severity = 0;
    QLabel* m_message = nullptr;
    QPushButton* m_action = nullptr;
    QToolButton* m_close = nullptr;
    QWidget* m_progressPanel = nullptr;
    QLabel* m_stage = nullptr;
    QProgressBar* m_progress = nullptr;
};

}  // namespace Lexiwand::Core::SavedWords::Views
