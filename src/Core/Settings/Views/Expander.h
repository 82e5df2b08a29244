#pragma once
// A section that opens and closes under its header; the content is built by the caller and shown
// only while expanded. UI thread only.

#include <QWidget>
#include <functional>

class QToolButton;
class QVBoxLayout;

namespace Lexiwand::Core::Settings::Views {

class Expander : public QWidget {
public:
    explicit Expander(const QString& header, QWidget* parent = nullptr);

    void SetHeader(const QString& header);
    // Adds a widget to the content (owned by the expander).
    void AddContent(QWidget* widget);
    bool IsExpanded() const;
    void SetExpanded(bool expanded);
    QToolButton* HeaderButton() const { return m_header; }
    // Called after every change of the expanded state.
    std::function<void(bool expanded)> OnExpandedChanged;

private:
    QToolButton* m_header;
    QWidget* m_content;
    QVBoxLayout* m_contentLayout;
};

}  // namespace Lexiwand::Core::Settings::Views
