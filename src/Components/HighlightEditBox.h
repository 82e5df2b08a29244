#pragma once
// Edits stored tagged HTML (highlighted runs in <u>…</u>, line breaks as "\n", text HTML-escaped)
// as formatted text: character references show decoded, the runs with a coloured background, and
// a small button over the selection adds or removes the highlight. Only the highlight is
// formatting; everything typed is text, escaped again in the tagged form (HighlightedText::Parse
// and ToTaggedHtml are the pair). Any other markup shows as text. UI thread.

#include <QColor>
#include <QWidget>

class QTextEdit;
class QToolButton;

namespace Lexiwand::Components {

class HighlightEditBox : public QWidget {
    Q_OBJECT
public:
    explicit HighlightEditBox(QWidget* parent = nullptr);

    QString TaggedText() const { return m_lastSerialized; }
    // Reloads the editor; does not emit TaggedTextChanged.
    void SetTaggedText(const QString& taggedText);

    // The highlight of the current theme; both themes' colours count as highlighted, so text
    // highlighted before a theme switch stays highlighted.
    QColor HighlightColor() const;
    static bool IsHighlightColor(const QColor& color);

    QTextEdit* Editor() const { return m_editor; }
    QToolButton* ActionButton() const { return m_button; }
    // Adds or removes the highlight, as clicking the button does.
    void ApplyAction();

signals:
    // The user's edit changed the tagged form.
    void TaggedTextChanged(const QString& taggedText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void LoadDocument();
    QString Serialize() const;
    void PushTaggedText();
    void UpdateActionButton();
    void ShowButton(bool removeMode);
    void HideButton();
    bool IsHighlightedAt(int position) const;

    QTextEdit* m_editor = nullptr;
    QToolButton* m_button = nullptr;
    QString m_taggedText;
    QString m_lastSerialized;
    bool m_suppress = false;
    bool m_removeMode = false;
    bool m_pointerDown = false;
};

}  // namespace Lexiwand::Components
