#pragma once
// Asks before the program ends while changed saved words could not be written (a full disk, a
// locked or read-only database): ending then loses those changes. UI thread.

#include "Platform/Tasks.h"

#include <functional>

class QMessageBox;

namespace Lexiwand::Services {
class CardsService;
}

namespace Lexiwand::Core::SavedWords::Views {

class UnsavedCardsPrompt {
public:
    // Writes the pending changes now; when some still cannot be written, asks whether to end
    // anyway (the default keeps the program running). True when the program may end. `service`
    // must outlive the call. `opened`, when given, receives the question while it is shown.
    static Platform::Task<bool> ConfirmExitAsync(Services::CardsService& service,
                                                 std::function<void(QMessageBox*)> opened = {});
};

}  // namespace Lexiwand::Core::SavedWords::Views
