#include "Components/ListViewDragSelector.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace Lexiwand::Components {

ListViewDragSelector::ListViewDragSelector(QListView* list) : QObject(list), m_list(list) {
    m_timer.setInterval(kScrollIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ListViewDragSelector::OnTick);
    // One driver of scrolling during a drag: ours, by pixels rather than by rows.
    m_list->setAutoScroll(false);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
}

bool ListViewDragSelector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: return OnPress(event);
        case QEvent::MouseMove: return OnMove(event);
        case QEvent::MouseButtonRelease:
            // The list sees the release too, so that its own press state ends.
            Reset();
            return false;
        default: break;
        }
    }
    if (watched == m_list && (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)) Reset();
    return QObject::eventFilter(watched, event);
}

bool ListViewDragSelector::OnPress(QEvent* event) {
    Reset();
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->device() && mouse->device()->type() == QInputDevice::DeviceType::TouchScreen) return false;
    if (mouse->button() != Qt::LeftButton) return false;
    if (mouse->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) return false;
    if (!m_list->model() || !m_list->selectionModel()) return false;
    const QPoint point = mouse->position().toPoint();
    const int row = RowAt(point);
    if (row < 0) return false;
    m_start = m_current = point;
    m_anchor = m_end = row;
    // The list's own press selects the row and makes it current.
    return false;
}

bool ListViewDragSelector::OnMove(QEvent* event) {
    if (m_anchor < 0) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    m_current = mouse->position().toPoint();
    if (!m_dragging) {
        // Swallowed even below the threshold: the list's own drag selection would otherwise
        // start from the same press.
        if (std::abs(m_current.x() - m_start.x()) < kDragThreshold && std::abs(m_current.y() - m_start.y()) < kDragThreshold)
            return true;
        m_dragging = true;
        QItemSelectionModel* selection = m_list->selectionModel();
        const QModelIndex anchor = m_list->model()->index(m_anchor, m_list->modelColumn());
        const QModelIndexList selected = selection->selectedIndexes();
        if (!(selected.size() == 1 && selected.front() == anchor))
            selection->setCurrentIndex(anchor, QItemSelectionModel::ClearAndSelect);
    }
    Extend();
    return true;
}

void ListViewDragSelector::Extend() {
    if (m_anchor < 0 || !m_list->model()) return;
    const QWidget* viewport = m_list->viewport();
    const int width = viewport->width();
    const int height = viewport->height();
    m_scrollStep = m_current.y() < kEdgeZone ? -kScrollStep : m_current.y() > height - kEdgeZone ? kScrollStep : 0;
    if (m_scrollStep != 0 && !m_timer.isActive()) m_timer.start();
    if (m_scrollStep == 0) m_timer.stop();
    // A list too small to probe inside selects nothing more.
    if (width < 2 || height < 2) return;
    // Beyond an edge the run reaches the row at that edge.
    const QPoint probe(std::clamp(m_current.x(), 1, width - 1), std::clamp(m_current.y(), 1, height - 1));
    const int row = RowAt(probe);
    if (row < 0 || row == m_end) return;
    const int oldFirst = std::min(m_anchor, m_end), oldLast = std::max(m_anchor, m_end);
    const int newFirst = std::min(m_anchor, row), newLast = std::max(m_anchor, row);
    // Leave what the old run covers and the new does not, then take what only the new covers.
    if (oldFirst < newFirst) SelectRows(oldFirst, std::min(oldLast, newFirst - 1), false);
    if (oldLast > newLast) SelectRows(std::max(oldFirst, newLast + 1), oldLast, false);
    if (newFirst < oldFirst) SelectRows(newFirst, std::min(newLast, oldFirst - 1), true);
    if (newLast > oldLast) SelectRows(std::max(newFirst, oldLast + 1), newLast, true);
    m_end = row;
}

void ListViewDragSelector::OnTick() {
    QScrollBar* bar = m_list->verticalScrollBar();
    if (!bar || m_scrollStep == 0) {
        m_timer.stop();
        return;
    }
    bar->setValue(bar->value() + m_scrollStep);
    // Other rows are under the pointer now.
    Extend();
}

void ListViewDragSelector::Reset() {
    m_timer.stop();
    m_scrollStep = 0;
    m_dragging = false;
    m_anchor = m_end = -1;
}

int ListViewDragSelector::RowAt(const QPoint& point) const {
    const QModelIndex index = m_list->indexAt(point);
    if (!index.isValid() || !(index.flags() & Qt::ItemIsSelectable)) return -1;
    return index.row();
}

void ListViewDragSelector::SelectRows(int first, int last, bool select) {
    if (first > last) return;
    QAbstractItemModel* model = m_list->model();
    const int column = m_list->modelColumn();
    const QItemSelection range(model->index(first, column), model->index(last, column));
    m_list->selectionModel()->select(range, select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

}  // namespace Lexiwand::Components
