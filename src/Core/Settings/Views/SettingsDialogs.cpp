/*
 * Builds message boxes and awaits them through the dialog host. NewBox sets what both kinds share;
 * the two coroutines add their buttons and wait, and ConfirmAsync then turns the clicked button
 * into a yes or no.
 */
#include "Core/Settings/Views/SettingsDialogs.h"

#include "Components/DialogHost.h"
#include "Platform/Exceptions.h"
#include "Utils/Downloads/LexiwandServerDownload.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace Lexiwand::Core::Settings::Views {

namespace {
QMessageBox* NewBox(QWidget* parent, const QString& title, const QString& content) {
    // Uses the top-level window of the given widget as parent, so the box belongs to the window
    // and not to a small control inside it.
    auto* box = new QMessageBox(parent ? parent->window() : nullptr);
    box->setObjectName(QStringLiteral("SettingsDialog"));
    // The box deletes itself once closed, which is why the callers hold it through a QPointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(content);
    return box;
}
}  // namespace

Platform::Task<void> ShowMessageAsync(QWidget* parent, QString title, QString content, QString closeText) {
    QPointer<QMessageBox> box = NewBox(parent, title, content);
    QPushButton* close = box->addButton(closeText.isEmpty() ? QStringLiteral("OK") : closeText, QMessageBox::RejectRole);
    close->setObjectName(QStringLiteral("CloseButton"));
    // Names the button that Escape and the window's close button stand for.
    box->setEscapeButton(close);
    box->setDefaultButton(close);
    co_await Components::DialogHost::ShowAsync(box);
}

Platform::Task<bool> ConfirmAsync(QWidget* parent, QString title, QString content, QString primaryText,
                                  QString closeText, bool primaryIsDefault) {
    QPointer<QMessageBox> box = NewBox(parent, title, content);
    box->setIcon(QMessageBox::Question);
    QPointer<QPushButton> primary = box->addButton(primaryText, QMessageBox::AcceptRole);
    QPushButton* close = box->addButton(closeText, QMessageBox::RejectRole);
    primary->setObjectName(QStringLiteral("PrimaryButton"));
    close->setObjectName(QStringLiteral("CloseButton"));
    box->setEscapeButton(close);
    box->setDefaultButton(primaryIsDefault ? primary.data() : close);
    co_await Components::DialogHost::ShowAsync(box);
    // A box or button destroyed during the wait counts as a no, as does any way of closing other
    // than the primary button.
    co_return box && primary && box->clickedButton() == primary;
}

QString DownloadFailureText(const std::exception_ptr& failure) {
    if (auto described = Utils::Downloads::LexiwandServerDownload::DescribeFailure(failure)) return *described;
    return Platform::MessageOf(failure);
}

}  // namespace Lexiwand::Core::Settings::Views
