#pragma once
// The question before a dictionary is removed: a message box shown through the dialog host, with
// Delete as the default button and Keep as the escape button. Only Delete removes the dictionary
// (through its controller); Keep, Escape or closing the box keeps it. UI thread only.

#include "Core/Dictionaries/Models/Dictionary.h"
#include "Platform/Tasks.h"

class QWidget;

namespace Lexiwand::Core::Dictionaries::Views {

class DictionaryDeletePrompt {
public:
    // Completes when the box has closed and, if Delete was chosen, the removal has started.
    // `parent` is the window the box is modal to (may be null).
    static Platform::Task<void> ConfirmAndRemoveAsync(Models::DictionaryPtr dictionary, QWidget* parent);
};

}  // namespace Lexiwand::Core::Dictionaries::Views
