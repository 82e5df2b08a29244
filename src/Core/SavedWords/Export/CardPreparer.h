#pragma once
// Completes saved cards that lack data (dictionary form, definition, language, context translation,
// and word audio when it is wanted) before they leave the program, one card after another.

#include "Core/SavedWords/Export/CardExportOptions.h"
#include "Core/SavedWords/Export/CardPreparationProgress.h"
#include "Core/SavedWords/ViewModels/GroupInfoList.h"
#include "Platform/CancellationToken.h"
#include "Platform/Task.h"

#include <functional>
#include <vector>

namespace Lexiwand::Core::SavedWords::Export {

class CardPreparer {
public:
    using ProgressCallback = std::function<void(const CardPreparationProgress&)>;

    // Completes the views that need it, in order, reporting (stage, 0, n) first and (stage, k, n)
    // after each; nothing is reported when none needs it. Returns how many of all given cards
    // still miss fields (missing word audio alone does not count). A failed completion ends the
    // preparation with that failure; a cancellation (tested before each card) with
    // OperationCanceled. Runs on the caller's thread (the UI thread: view models are UI objects),
    // which also receives the callbacks.
    static Platform::Task<int> PrepareAsync(std::vector<ViewModels::CardViewModelPtr> views, CardExportOptions options,
                                            ProgressCallback progress, Platform::CancellationToken token);

    // Whether a view is completed before export with these options.
    static bool NeedsCompletion(const ViewModels::CardViewModel& view, const CardExportOptions& options);
};

}  // namespace Lexiwand::Core::SavedWords::Export
