/*
 * Selects the cards an export would find incomplete, has each view model fill itself in, and then
 * counts what is still missing. The test for missing fields runs twice: before completion to
 * choose the cards, and afterwards over the whole list to get the result.
 */
#include "Core/SavedWords/Export/CardPreparer.h"

#include "Platform/AppHandles.h"

namespace Lexiwand::Core::SavedWords::Export {

bool CardPreparer::NeedsCompletion(const ViewModels::CardViewModel& view, const CardExportOptions& options) {
    // A card with all its fields but no audio path is chosen only when WordAudio is on.
    return !view.MissingFields().empty() || (options.WordAudio && !view.DisplayWordAudioPath().has_value());
}

Platform::Task<int> CardPreparer::PrepareAsync(std::vector<ViewModels::CardViewModelPtr> views,
                                               CardExportOptions options, ProgressCallback progress,
                                               Platform::CancellationToken token) {
    std::vector<ViewModels::CardViewModelPtr> toComplete;
    for (const auto& view : views)
        if (NeedsCompletion(*view, options)) toComplete.push_back(view);

    if (!toComplete.empty()) {
        const auto& loader = Platform::AppHandles::ResourceLoader();
        const QString stage =
            options.WordAudio
                ? loader.GetStringOr(QStringLiteral("CardPreparation_Progress_Audio"),
                                     QStringLiteral("Completing cards and making word audio…"))
                : loader.GetStringOr(QStringLiteral("CardPreparation_Progress_Completing"),
                                     QStringLiteral("Completing cards…"));
        const int total = static_cast<int>(toComplete.size());
        if (progress) progress({stage, 0, total});
        int done = 0;
        // One after another: each completion talks to the gateway and may hit the quota.
        for (const auto& view : toComplete) {
            token.ThrowIfCancellationRequested();
            // An exception here leaves the loop at once: later cards are not started, and the
            // count below is never reached.
            co_await view->CompleteAsync(options.WordAudio, token);
            if (progress) progress({stage, ++done, total});
        }
    }

    // Goes over all given views, so with five cards, two chosen and one still lacking a
    // definition, the result is 1.
    int incomplete = 0;
    for (const auto& view : views)
        if (!view->MissingFields().empty()) ++incomplete;
    co_return incomplete;
}

}  // namespace Lexiwand::Core::SavedWords::Export
