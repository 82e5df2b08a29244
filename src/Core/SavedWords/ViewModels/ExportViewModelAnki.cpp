// The Anki package export of the export view model.

#include "Core/SavedWords/Export/AnkiCardExporter.h"
#include "Core/SavedWords/Export/CardPreparer.h"
#include "Core/SavedWords/ViewModels/ExportViewModel.h"
#include "Helpers/TempFileCleaner.h"
#include "Platform/AppHandles.h"

#include <QFileInfo>
#include <QMetaObject>

namespace Lexiwand::Core::SavedWords::ViewModels {

using Export::ScreenshotExport;

Export::CardExportOptions ExportViewModel::Options() const {
    return {IncludeWordAudios(), IncludeReverseCards(), static_cast<ScreenshotExport>(ScreenshotMode())};
}

Platform::Task<ExportOutcome> ExportViewModel::ExportAnkiDeckAsync(Cards cards, QString filePath,
                                                                  Platform::CancellationToken token) {
    const int incomplete = co_await Export::CardPreparer::PrepareAsync(
        cards, Options(),
        [this](const Export::CardPreparationProgress& progress) {
            SetProgressStage(progress.Stage);
            SetProgressValue(progress.Done);
            SetProgressMaximum(progress.Total);
        },
        token);
    token.ThrowIfCancellationRequested();
    SetProgressStage(Platform::AppHandles::ResourceLoader().GetStringOr(QStringLiteral("ExportDialog_Progress_Writing"),
                                                                        QStringLiteral("Writing the file…")));
    SetProgressValue(0);
    SetProgressMaximum(0);

    co_await m_flushSaves();
    token.ThrowIfCancellationRequested();

    // Copies: the package is written on a pool thread while the originals stay UI objects.
    std::vector<Models::Card> copies;
    copies.reserve(cards.size());
    for (const CardViewModelPtr& view : cards) copies.push_back(*view->Card());
    const Export::CardExportOptions options = Options();
    SetProgressMaximum(Export::AnkiCardExporter::MediaCountOf(copies, options));

    // Reports arrive on the writer's thread; queued calls to a view model that is gone are dropped.
    AnkiPackage::PackageProgress sink = [this](int written) {
        QMetaObject::invokeMethod(this, [this, written] { SetProgressValue(written); }, Qt::QueuedConnection);
    };
    // The package writer itself builds the file beside the target and replaces it only when
    // complete (or removes it); a process killed meanwhile leaves it to the next start's sweep.
    const QString note =
        Helpers::TempFileCleaner::RememberPartial(QFileInfo(filePath).absoluteFilePath() + QStringLiteral(".part"));
    std::exception_ptr failure;
    try {
        co_await Export::AnkiCardExporter::ExportCardsToFile(std::move(copies), filePath, options, sink, token);
    } catch (...) {
        failure = std::current_exception();
    }
    Helpers::TempFileCleaner::ForgetPartial(note);
    if (failure) std::rethrow_exception(failure);
    co_return ExportOutcome{filePath, static_cast<int>(cards.size()), incomplete};
}

}  // namespace Lexiwand::Core::SavedWords::ViewModels
