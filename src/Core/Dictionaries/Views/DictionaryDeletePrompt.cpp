/*
 * Asks the user whether a dictionary may go and removes it on a yes. One coroutine builds the box,
 * suspends while the dialog host shows it, then reads which button was clicked and hands the
 * dictionary to its own controller.
 */
#include "Core/Dictionaries/Views/DictionaryDeletePrompt.h"

#include "Components/DialogHost.h"
#include "Core/Dictionaries/DictionariesDataController.h"
#include "Core/Dictionaries/Views/ViewText.h"
#include "Platform/PlainText.h"
#include "Platform/StringFormat.h"

#include <QMessageBox>
#include <QPushButton>
#include <QPointer>

namespace Lexiwand::Core::Dictionaries::Views {

// The dictionary is taken by value because the caller may move on to another one while the
// coroutine waits. A null one ends at once, without a box.
Platform::Task<void> DictionaryDeletePrompt::ConfirmAndRemoveAsync(Models::DictionaryPtr dictionary, QWidget* parent) {
    if (!dictionary) co_return;
    QPointer<QMessageBox> box = new QMessageBox(parent ? parent->window() : nullptr);
    box->setObjectName(QStringLiteral("DictionaryDeletePrompt"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(ViewText("DictionaryDeleteConfirmation_Title"));
    box->setText(ViewText("DictionaryDeleteConfirmation_Title"));
    // The name comes from a dictionary file: never let it be read as markup.
    box->setTextFormat(Qt::PlainText);
    Platform::SetPlainInformativeText(*box, Platform::Format(ViewText("DictionaryDeleteConfirmation_Content"), dictionary->Name()));
    QPushButton* remove = box->addButton(ViewText("DictionaryDeleteConfirmation_PrimaryButtonText"), QMessageBox::DestructiveRole);
    QPushButton* keep = box->addButton(ViewText("DictionaryDeleteConfirmation_CloseButtonText"), QMessageBox::RejectRole);
    remove->setObjectName(QStringLiteral("PrimaryButton"));
    keep->setObjectName(QStringLiteral("CloseButton"));
    box->setDefaultButton(remove);
    box->setEscapeButton(keep);

    // The box deletes itself on close and takes its buttons along, so after the wait both may be
    // gone. The guarded pointers then read null, which counts as a no.
    QPointer<QPushButton> primary = remove;
    co_await Components::DialogHost::ShowAsync(box);
    // The clicked button, not the finished code: a custom button's code is only its index.
    const bool confirmed = box && primary && box->clickedButton() == primary;
    if (!confirmed) co_return;
    // A dictionary without a controller stays as it is, even after a yes.
    if (DictionariesDataController* controller = dictionary->Controller()) controller->Remove(dictionary);
}

}  // namespace Lexiwand::Core::Dictionaries::Views
