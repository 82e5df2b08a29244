#pragma once
// What the model download dialogs share around the dialog itself: showing one through DialogHost
// until it closes, closing it when the caller's token fires, and deleting it afterwards.

#include "Platform/CancellationToken.h"
#include "Platform/Task.h"

class QDialog;

namespace Lexiwand::Core::Settings::Downloads {

// Shows `dialog` through DialogHost and deletes it once closed. `token` rejects it (from any
// thread). UI thread only.
Platform::Task<int> ShowAndDeleteAsync(QDialog* dialog, Platform::CancellationToken token);

}  // namespace Lexiwand::Core::Settings::Downloads
