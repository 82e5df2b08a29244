#pragma once
// Five stars to rate the program: a click on the n-th star sets n and reports it; the control
// shows the value it is given (-1 or 0: none) and a caption while no rating is stored. UI thread.

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace Lexiwand::Core::Settings::Views {

class RatingControl : public QWidget {
public:
    explicit RatingControl(QWidget* parent = nullptr);

    int Value() const { return m_value; }
    // Shows `stars` without reporting it.
    void SetValue(int stars);
    void SetCaption(const QString& caption);
    QLabel* Caption() const { return m_caption; }
    QToolButton* Star(int number) const { return m_stars[number - 1]; }
    // A star the user clicked.
    std::function<void(int stars)> ValueChanged;

private:
    QToolButton* m_stars[5];
    QLabel* m_caption;
    int m_value = -1;
};

}  // namespace Lexiwand::Core::Settings::Views
