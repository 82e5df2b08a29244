/*
 * Draws the rows of the saved-words list and answers tooltips and clicks on their parts. Since
 * there are no child widgets, painting, tooltips and clicks each build the row's content with
 * RowAt and its rectangles with LayoutOf, which keeps the drawn parts and the sensitive areas the
 * same. sizeHint counts the text lines on its own, so a change to the lines in LayoutOf or paint
 * must be made there too. Header rows take a separate path in each method.
 */
#include "Core/SavedWords/Views/SavedWordListDelegate.h"

#include "Components/CefrLevelColors.h"
#include "Components/LanguageFlag.h"
#include "Core/SavedWords/Views/GroupedCardsModel.h"
#include "Utils/Gateway/GatewayEnums.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

namespace Lexiwand::Core::SavedWords::Views {

namespace {
constexpr int kPadding = 6;
constexpr int kFlagWidth = 20;
constexpr int kFlagHeight = 15;
constexpr int kCefrWidth = 30;
constexpr int kRepeatWidth = 30;
// The light theme's transparent yellow behind search hits.
const QColor kHighlight(255, 235, 59, 115);

// The unit of all vertical layout; sizeHint, LayoutOf and paint must use the same metrics or the
// lines drift apart.
int LineHeight(const QFontMetrics& metrics) { return metrics.height() + 2; }

// Uses a text layout rather than drawText because only a layout can give part of the string its
// own background. The text stays on one line and is cut off at the box, without an ellipsis.
void DrawText(QPainter* painter, const QString& text, TextHighlight highlight, const QFont& font, const QColor& color,
              const QRect& box) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    if (!highlight.IsEmpty()) {
        QTextLayout::FormatRange range;
        range.start = highlight.Start;
        range.length = highlight.Length;
        range.format.setBackground(kHighlight);
        range.format.setForeground(color);
        formats << range;
    }
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(box.width());
    layout.endLayout();
    painter->save();
    // Intersecting keeps the clip the view has already set, so text can't spill outside the area
    // being repainted.
    painter->setClipRect(box, Qt::IntersectClip);
    painter->setPen(color);
    layout.draw(painter, box.topLeft());
    painter->restore();
}

void DrawBadge(QPainter* painter, const QRect& box, const QString& text, const QColor& background, const QColor& color) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(background);
    painter->drawRoundedRect(box, 4, 4);
    painter->setPen(color);
    painter->drawText(box, Qt::AlignCenter, text);
    painter->restore();
}
}  // namespace

// A header or an invalid index has no view model, so the cast gives null and the result is an
// empty row.
SavedWordListRow SavedWordListDelegate::RowAt(const QModelIndex& index) {
    auto* vm = qobject_cast<ViewModels::CardViewModel*>(
        index.data(GroupedCardsModel::CardViewModelRole).value<QObject*>());
    return SavedWordListRow::From(vm);
}

SavedWordListDelegate::Layout SavedWordListDelegate::LayoutOf(const SavedWordListRow& row, const QRect& rect,
                                                              const QFontMetrics& metrics) {
    Layout layout;
    const int line = LineHeight(metrics);
    const int top = rect.top() + kPadding;
    // Centres the flag on the first line: with a line of 18, it starts (18 - 15) / 2 = 1 pixel
    // below the top.
    layout.Flag = QRect(rect.left() + kPadding, top + (line - kFlagHeight) / 2, kFlagWidth, kFlagHeight);
    layout.Cefr = QRect(layout.Flag.right() + 1 + 4, top, kCefrWidth, line);
    // The text starts at 68 and its width comes from TextWidth, which subtracts the same 68 and,
    // with a repeat badge, 38. These literals must change together with the constants there. A row
    // 400 wide with the badge gives 294, so the text ends at 362.
    const int textWidth = int(std::floor(SavedWordListRow::TextWidth(rect.width(), row.RepeatBadgeVisible)));
    const int textLines = row.TranslationVisible ? 2 : 1;
    layout.Text = QRect(rect.left() + 68, top, textWidth, line * textLines);
    // Centres the 30 wide badge in the 38 pixels kept free at the right edge: in a row 400 wide it
    // starts at 366. QRect::right() is the last pixel inside, hence the + 1.
    if (row.RepeatBadgeVisible)
        layout.Repeat = QRect(rect.right() + 1 - 38 + (38 - kRepeatWidth) / 2, top, kRepeatWidth, line);
    // This badge sits on the snippet line, below the word and translation, so it takes no width
    // from them. The 10 extra pixels are its side margins.
    if (row.SnippetVisible && row.AlsoMatchedVisible) {
        const int width = metrics.horizontalAdvance(row.AlsoMatchedText) + 10;
        layout.AlsoMatched = QRect(rect.right() + 1 - kPadding - width, top + line * textLines, width, line);
    }
    return layout;
}

// Must match what paint draws. With a line of 18, a card with translation and snippet needs 3 * 18
// + 12 = 66, and a header 18 + 12 + 4 = 34.
QSize SavedWordListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int line = LineHeight(option.fontMetrics);
    if (index.data(GroupedCardsModel::IsHeaderRole).toBool()) return {option.rect.width(), line + 2 * kPadding + 4};
    const SavedWordListRow row = RowAt(index);
    const int lines = 1 + (row.TranslationVisible ? 1 : 0) + (row.SnippetVisible ? 1 : 0);
    return {option.rect.width(), lines * line + 2 * kPadding};
}

void SavedWordListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // Without its text the style draws just the background, selection and focus; otherwise the
    // display text would appear beneath the parts painted below.
    base.text.clear();
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);

    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // On a selected row the secondary text takes the highlight colour too, since the placeholder
    // colour is meant for the normal background.
    const QColor dim = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::PlaceholderText);
    const int line = LineHeight(option.fontMetrics);

    if (index.data(GroupedCardsModel::IsHeaderRole).toBool()) {
        QFont bold = option.font;
        bold.setBold(true);
        // The 4 pixels that sizeHint adds to a header go above the title and set it off from the
        // group before.
        const QRect box = option.rect.adjusted(kPadding, kPadding + 4, -kPadding, -kPadding);
        DrawText(painter, index.data(Qt::DisplayRole).toString(), {}, bold, text, box);
        return;
    }

    const SavedWordListRow row = RowAt(index);
    const Layout layout = LayoutOf(row, option.rect, option.fontMetrics);
    // A tag without a flag gets a badge with its first two letters, so \"pt-BR\" would show
    // \"pt\".
    const QPixmap flag = Components::LanguageTagToFlag(row.LanguageTag, kFlagHeight);
    if (!flag.isNull())
        painter->drawPixmap(layout.Flag, flag);
    else
        // "und" (language not known) is no language code: a question mark, never "un".
        DrawBadge(painter, layout.Flag,
                  row.LanguageTag.compare(u"und", Qt::CaseInsensitive) == 0 ? QStringLiteral("?") : row.LanguageTag.left(2),
                  QColor(0, 0, 0, 30), text);
    // A missing or unknown level leaves the place empty; the text does not move left.
    if (const auto level = Utils::Gateway::ParseCefrLevel(row.CefrLevel))
        DrawBadge(painter, layout.Cefr, Utils::Gateway::EnumMemberName(*level),
                  Components::CefrLevelColors::GetColor(*level), Qt::white);

    QFont wordFont = option.font;
    wordFont.setBold(true);
    DrawText(painter, row.Word, row.WordHighlight, wordFont, text, QRect(layout.Text.topLeft(), QSize(layout.Text.width(), line)));
    if (row.TranslationVisible)
        DrawText(painter, row.Translation, row.TranslationHighlight, option.font, dim,
                 QRect(layout.Text.left(), layout.Text.top() + line, layout.Text.width(), line));
    if (!layout.Repeat.isEmpty()) DrawBadge(painter, layout.Repeat, row.RepeatText, QColor(0, 0, 0, 30), text);

    if (row.SnippetVisible) {
        const int top = layout.Text.bottom() + 1;
        // The snippet may run on below the repeat badge, as far as the padding or 4 pixels short
        // of the other badge.
        const int right = layout.AlsoMatched.isEmpty() ? option.rect.right() - kPadding : layout.AlsoMatched.left() - 4;
        QFont small = option.font;
        const QString label = row.SnippetLabel + QStringLiteral(": ");
        const int labelWidth = QFontMetrics(small).horizontalAdvance(label);
        DrawText(painter, label, {}, small, dim, QRect(layout.Text.left(), top, labelWidth, line));
        // A long label or a narrow row could make the remaining width negative, so it stops at
        // zero.
        DrawText(painter, row.SnippetText, row.SnippetHighlight, small, text,
                 QRect(layout.Text.left() + labelWidth, top, std::max(0, right - layout.Text.left() - labelWidth), line));
        if (!layout.AlsoMatched.isEmpty()) DrawBadge(painter, layout.AlsoMatched, row.AlsoMatchedText, QColor(0, 0, 0, 30), text);
    }
}

bool SavedWordListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || index.data(GroupedCardsModel::IsHeaderRole).toBool())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const SavedWordListRow row = RowAt(index);
    const Layout layout = LayoutOf(row, option.rect, option.fontMetrics);
    QString tip;
    // A hidden badge has an empty rectangle, which contains no point, so its tooltip can't appear.
    if (layout.Repeat.contains(event->pos())) tip = row.RepeatToolTip;
    else if (layout.AlsoMatched.contains(event->pos())) tip = row.AlsoMatchedToolTip;
    // Hides a tip left over from a badge when the mouse has moved to another part of the row.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return false;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
}

bool SavedWordListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    // Headers are excluded because LayoutOf would give them a flag rectangle as well.
    if (event->type() == QEvent::MouseButtonRelease && !index.data(GroupedCardsModel::IsHeaderRole).toBool()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const Layout layout = LayoutOf(RowAt(index), option.rect, option.fontMetrics);
        // The clickable area is 2 pixels larger on each side than the flag, 24 by 19. Returning
        // true marks the click as handled.
        if (mouse->button() == Qt::LeftButton && layout.Flag.adjusted(-2, -2, 2, 2).contains(mouse->position().toPoint())) {
            emit LanguageRequested(index, mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace Lexiwand::Core::SavedWords::Views
