/*
 * Builds the page's fixed content in the constructor: a heading, a message naming the database
 * path and the failure, and a button that opens the folder. The page does not watch the file, so
 * its text stays as it was built.
 */
#include "Core/SavedWords/Views/SavedWordsErrorPage.h"

#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace Lexiwand::Core::SavedWords::Views {

using Platform::LocalizedText;

SavedWordsErrorPage::SavedWordsErrorPage(const QString& databasePath, const QString& failure, QWidget* parent)
    : QWidget(parent) {
    auto* title = new QLabel(LocalizedText("SavedWords_DatabaseError_Title", "Your saved words could not be opened"), this);
    QFont font = title->font();
    // The heading is scaled from the label's own font so it follows the desktop's font size: 10 pt
    // becomes 13 pt.
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    // The failure's text comes from the database library and the file system.
    m_message->setTextFormat(Qt::PlainText);
    // Lets the user copy the path and the failure text out of the message.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setText(Platform::Format(
        LocalizedText("SavedWords_DatabaseError_Content",
                      "The word database {0} could not be read ({1}).\n\nLexiwand has not changed or deleted "
                      "anything in it, and saving new words stays off until it can be read. Quit Lexiwand, then "
                      "either restore the file from a backup, or move it to another folder (keep it: it may still be "
                      "repairable) to start with an empty list. If the folder is read-only or full, make room or "
                      "give it write access and start Lexiwand again."),
        databasePath, failure));
    // Worked out once and captured by value, so the click handler needs nothing from the page.
    const QString folder = QFileInfo(databasePath).absolutePath();
    m_openFolder = new QPushButton(LocalizedText("SavedWords_DatabaseError_OpenFolder", "Open the folder"), this);
    connect(m_openFolder, &QPushButton::clicked, this,
            [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });

    auto* layout = new QVBoxLayout(this);
    // Stretches of 1 above and 2 below share the spare height: of 300 px, 100 go above the
    // heading.
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(m_message);
    layout->addWidget(m_openFolder, 0, Qt::AlignLeft);
    layout->addStretch(2);
}

}  // namespace Lexiwand::Core::SavedWords::Views
