#pragma once
// The settings page's message dialogs, shown one at a time through the dialog host: a plain
// message with one close button, and a question with a primary and a close button. Texts are
// shown as plain text (they may hold outside text such as file names). UI thread only.

#include "Platform/Tasks.h"

#include <QString>
#include <exception>

class QWidget;

namespace Lexiwand::Core::Settings::Views {

// Completes when the box has closed. closeText empty: "OK".
Platform::Task<void> ShowMessageAsync(QWidget* parent, QString title, QString content, QString closeText = {});

// True only when the primary button was clicked (Escape and closing the box answer false).
// primaryIsDefault: Enter presses the primary button, else the close button.
Platform::Task<bool> ConfirmAsync(QWidget* parent, QString title, QString content, QString primaryText,
                                  QString closeText, bool primaryIsDefault);

// What a user reads about a failed download: the downloader's own text for the known kinds, else
// the failure's message.
QString DownloadFailureText(const std::exception_ptr& failure);

}  // namespace Lexiwand::Core::Settings::Views
