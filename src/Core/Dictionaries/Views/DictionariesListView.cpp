/*
 * Takes over the drop from QListView: the pointer position becomes an insertion row, and the model
 * is asked for one row move. The base class's dropEvent is not called, so the cleanup after a drag
 * is done here too.
 */
#include "Core/Dictionaries/Views/DictionariesListView.h"

#include <QDropEvent>

namespace Lexiwand::Core::Dictionaries::Views {

DictionariesListView::DictionariesListView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
}

int DictionariesListView::DropRowAt(const QPoint& point) const {
    const QModelIndex target = indexAt(point);
    if (!target.isValid()) return model()->rowCount();
    const QRect rect = visualRect(target);
    // Over row 2, the upper half inserts before row 2 and the rest before row 3. Empty space means
    // the end of the list.
    return point.y() < rect.center().y() ? target.row() : target.row() + 1;
}

void DictionariesListView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QListView::dragEnterEvent(event);
}

void DictionariesListView::dropEvent(QDropEvent* event) {
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (event->source() != this || selected.isEmpty()) {
        event->ignore();
        return;
    }
    const int from = selected.first().row();
    const int before = DropRowAt(event->position().toPoint());
    // Row 2 dropped before 2 or before 3 would stay in place, so the model is not asked.
    if (before != from && before != from + 1) model()->moveRow({}, from, {}, before);
    // Handled here: the view must neither insert the dragged data nor remove the source row.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Ends the view's dragging state, which the skipped base handler would otherwise do.
    setState(NoState);
    viewport()->update();
}

}  // namespace Lexiwand::Core::Dictionaries::Views
