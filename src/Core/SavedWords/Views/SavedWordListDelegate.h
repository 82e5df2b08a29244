#pragma once
// Paints the saved-words list: a group title for header rows, and for card rows the flag and
// CEFR badge, the word and translation with the search hit highlighted, the repeat badge and the
// snippet line (see SavedWordListRow). Rows are painted, not widgets, so ten thousand cards cost
// nothing until they scroll into view. Clicking a card row's flag asks for a language.
// UI thread.

#include "Core/SavedWords/Views/SavedWordListRow.h"

#include <QStyledItemDelegate>

namespace Lexiwand::Core::SavedWords::Views {

class SavedWordListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where a card row's parts go in a row occupying `rect`.
    struct Layout {
        QRect Flag;
        QRect Cefr;
        QRect Text;        // word and translation, snippet below
        QRect Repeat;      // empty when the badge is hidden
        QRect AlsoMatched; // empty when the badge is hidden
    };
    static Layout LayoutOf(const SavedWordListRow& row, const QRect& rect, const QFontMetrics& metrics);
    static SavedWordListRow RowAt(const QModelIndex& index);

signals:
    // The flag of a card row was clicked: the user wants to pick the card's language.
    void LanguageRequested(const QModelIndex& index, const QPoint& globalPos);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

}  // namespace Lexiwand::Core::SavedWords::Views
