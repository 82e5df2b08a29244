#pragma once
// One line of plain text cut with "…" when it does not fit; the tool tip then holds the whole
// text, and there is none while it fits. The text is drawn as given, never as rich text.

#include <QWidget>

namespace Lexiwand::Core::Dictionaries::Views {

class ElidedLabel : public QWidget {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    const QString& Text() const { return m_text; }
    void SetText(const QString& text);
    bool IsElided() const { return m_elided; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateElision();

    QString m_text;
    QString m_shown;
    bool m_elided = false;
};

}  // namespace Lexiwand::Core::Dictionaries::Views
