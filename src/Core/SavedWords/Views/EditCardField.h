#pragma once
// The collapsible frame around one field of the card editor: a header button (chevron, title,
// required mark) that shows or hides the body, and in the body the field's editing control with
// a mark for a missing required field, a mark for an unreviewed autofill, and a busy bar while a
// fetch may be writing the field. While loading, the control is disabled and both marks hide.
// The marks and the bar are as wide as the control less 2. UI thread.

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QProgressBar;
class QToolButton;

namespace Lexiwand::Core::SavedWords::Views {

class EditCardField : public QWidget {
    Q_OBJECT
public:
    explicit EditCardField(QWidget* parent = nullptr);

    QString Header() const;
    void SetHeader(const QString& header);
    QWidget* FieldContent() const { return m_content; }
    // Takes `content` into the body; the previous content is deleted.
    void SetFieldContent(QWidget* content);
    bool IsExpanded() const { return m_isExpanded; }
    void SetIsExpanded(bool value);
    bool IsRequired() const { return m_isRequired; }
    void SetIsRequired(bool value);
    bool IsMissing() const { return m_isMissing; }
    void SetIsMissing(bool value);
    bool IsAiFilled() const { return m_isAiFilled; }
    void SetIsAiFilled(bool value);
    bool IsLoading() const { return m_isLoading; }
    void SetIsLoading(bool value);

    QToolButton* HeaderButton() const { return m_headerButton; }
    QWidget* Body() const { return m_body; }
    QLabel* RequiredMark() const { return m_requiredMark; }
    QFrame* MissingMark() const { return m_missingMark; }
    QFrame* AiFilledMark() const { return m_aiFilledMark; }
    QProgressBar* ProgressBar() const { return m_progress; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Update();
    void MatchMarksToContent();

    QToolButton* m_headerButton;
    QLabel* m_requiredMark;
    QWidget* m_body;
    QFrame* m_missingMark;
    QFrame* m_aiFilledMark;
    QProgressBar* m_progress;
    QPointer<QWidget> m_content;
    bool m_isExpanded = true;
    bool m_isRequired = false;
    bool m_isMissing = false;
    bool m_isAiFilled = false;
    bool m_isLoading = false;
};

}  // namespace Lexiwand::Core::SavedWords::Views
