#pragma once
// The list of the dictionaries page: dragging a row and dropping it between two others moves it
// there, as one move of the model (moveRow), whatever Qt's own drop handling would do. Drops from
// elsewhere are refused. UI thread only.

#include <QListView>

namespace Lexiwand::Core::Dictionaries::Views {

class DictionariesListView : public QListView {
public:
    explicit DictionariesListView(QWidget* parent = nullptr);

    // The row a drop at `point` (viewport coordinates) inserts before, counted before the move.
    int DropRowAt(const QPoint& point) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace Lexiwand::Core::Dictionaries::Views
