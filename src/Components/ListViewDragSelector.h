#pragma once
// Drag selection for a list view: press the left button on a row and drag over others, and the
// contiguous run from that row to the one under the pointer is selected; dragging back deselects
// what the run leaves. Within 24 px of the top or bottom edge, or beyond it, the list scrolls by
// 24 px every 50 ms and the run follows. A press with Control or Shift (the list's own multi-
// selection), a touch press, a press of another button or a press off the selectable rows starts
// no drag; a press and release that moves less than 6 px is the list's own click. The drag ends on
// release, focus loss or hiding.
//
// Takes over the list's auto-scroll and scrolls it per pixel. Lives as long as the list. UI thread.

#include <QObject>
#include <QPoint>
#include <QTimer>

class QListView;
class QModelIndex;

namespace Lexiwand::Components {

class ListViewDragSelector : public QObject {
    Q_OBJECT
public:
    static constexpr int kDragThreshold = 6;
    static constexpr int kEdgeZone = 24;
    static constexpr int kScrollStep = 24;
    static constexpr int kScrollIntervalMs = 50;

    explicit ListViewDragSelector(QListView* list);

    // For tests: whether a drag has begun, and the auto-scroll step in pixels (-24, 0, +24).
    bool IsDragging() const { return m_dragging; }
    int ScrollStep() const { return m_scrollStep; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool OnPress(QEvent* event);
    bool OnMove(QEvent* event);
    void Extend();
    void OnTick();
    void Reset();
    // The selectable row at `point` in viewport coordinates, or -1.
    int RowAt(const QPoint& point) const;
    void SelectRows(int first, int last, bool select);

    QListView* m_list;
    QTimer m_timer;
    int m_scrollStep = 0;
    int m_anchor = -1;
    int m_end = -1;
    bool m_dragging = false;
    QPoint m_start;
    QPoint m_current;
};

}  // namespace Lexiwand::Components
