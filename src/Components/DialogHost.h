#pragma once
// Shows the program's dialogs one at a time per window: each request waits in line until the
// dialog before it over the same window (its parent's window, or the window it is a panel of; the
// dialogs without a parent share one line) has closed, while dialogs of different windows may be
// open together, is opened with open() (window-modal, never a nested exec() loop) and
// completes with the code the dialog finished with (for a QMessageBox with standard buttons, the
// button pressed; with buttons of its own, ask it for clickedButton()).
// A dialog destroyed before it finished completes with QDialog::Rejected, so the line never
// stalls. The host does not own the dialogs. UI thread only.

#include "Platform/Tasks.h"

class QDialog;

namespace Lexiwand::Components {

class DialogHost {
public:
    static Platform::Task<int> ShowAsync(QDialog* dialog);
    // Opens a dialog at once, outside the line, and completes as ShowAsync does: for a dialog a
    // dialog of the line opens over itself (a file chooser), which would otherwise wait for it.
    static Platform::Task<int> OpenNowAsync(QDialog* dialog);
    // Whether a dialog is open or waiting to open.
    static bool IsBusy();
};

}  // namespace Lexiwand::Components
