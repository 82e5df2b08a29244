#pragma once
// Outside text (a dictionary's name, an error message) where Qt would guess rich text on its own and
// render, link or load its "<b>", "<a href>" or "<img src>".

#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QTextDocument>

namespace Lexiwand::Platform {

// A message box's informative text as plain text: QMessageBox::setTextFormat governs only the main
// text, not the informative label.
inline void SetPlainInformativeText(QMessageBox& box, const QString& text) {
    box.setInformativeText(text);
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

// A tool tip that shows `text` as written: unchanged when Qt would take it for plain text anyway,
// else escaped into the rich text that displays it.
inline QString PlainToolTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

}  // namespace Lexiwand::Platform
