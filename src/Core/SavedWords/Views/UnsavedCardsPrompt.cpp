/*
 * Decides whether the program may end by first flushing the pending card changes and then counting
 * what is still unwritten. With nothing left it answers true without showing anything. Otherwise
 * it shows a message box naming the count, the database path and the last failure, and answers
 * true only if the user clicks the exit button.
 */
#include "Core/SavedWords/Views/UnsavedCardsPrompt.h"

#include "Components/DialogHost.h"
#include "Platform/AppHandles.h"
#include "Platform/StringFormat.h"
#include "Services/CardsService.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace Lexiwand::Core::SavedWords::Views {

using Platform::LocalizedText;

Platform::Task<bool> UnsavedCardsPrompt::ConfirmExitAsync(Services::CardsService& service,
                                                          std::function<void(QMessageBox*)> opened) {
    co_await service.FlushPendingSavesAsync();
    const int unsaved = service.PendingCount();
    if (unsaved == 0) co_return true;
    auto* box = new QMessageBox(QMessageBox::Warning,
                                LocalizedText("SavedWords_UnsavedOnExit_Title", "Saved words not written"),
                                Platform::Format(LocalizedText("SavedWords_UnsavedOnExit_Content",
                                                               "Changes to {0} saved words could not be written to "
                                                               "{1} ({2}). Exiting now loses them."),
                                                 unsaved, service.DatabasePath(), service.LastSaveFailure()),
                                QMessageBox::NoButton);
    // The path and the failure text are inserted as they come; plain text keeps a "<" in them from
    // being read as markup.
    box->setTextFormat(Qt::PlainText);
    QPushButton* keep = box->addButton(LocalizedText("SavedWords_UnsavedOnExit_Keep", "Keep Lexiwand running"),
                                       QMessageBox::RejectRole);
    QPushButton* quit = box->addButton(LocalizedText("SavedWords_UnsavedOnExit_Exit", "Exit anyway"),
                                       QMessageBox::DestructiveRole);
    box->setDefaultButton(keep);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box deletes itself on closing, so it may be gone when the wait ends.
    QPointer<QMessageBox> guard(box);
    if (opened) opened(box);
    co_await Components::DialogHost::ShowAsync(box);
    // Only a click on the exit button gives true. Escape, the keep button or a box already
    // destroyed all give false, so the program keeps running.
    co_return guard && guard->clickedButton() == quit;
}

}  // namespace Lexiwand::Core::SavedWords::Views
