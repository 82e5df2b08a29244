/*
 * Runs an export from the chosen cards to the finished file and announces the option and progress
 * changes a dialog shows. ExportAsync copies the cards in scope, branches on the format fixed at
 * construction, and stores the path only after the branch has succeeded. Both text formats turn
 * cards into lines and meet in WriteLinesAsync, which encodes and writes on a pool thread.
 * WriteThroughTemporaryFileAsync surrounds that write with a note for the start-up sweep, a last
 * cancellation check and the final replacement.
 */
#include "Core/SavedWords/ViewModels/ExportViewModel.h"

#include "Core/SavedWords/Export/QuizletExporter.h"
#include "Core/Settings/SettingsController.h"
#include "Helpers/AtomicFile.h"
#include "Helpers/TempFileCleaner.h"
#include "Platform/AppHandles.h"
#include "Platform/FileSystem.h"
#include "Platform/Tasks.h"
#include "Services/CardsService.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Lexiwand::Core::SavedWords::ViewModels {

using Export::ExportKind;

namespace {

// Folds every other kind into WordList once, at construction, so FileExtension and the switch in
// ExportAsync cannot disagree about an unexpected value.
ExportKind Normalized(ExportKind kind) {
    return kind == ExportKind::AnkiPackage || kind == ExportKind::QuizletLines ? kind : ExportKind::WordList;
}

// Keeps the order of the views, which decides the order of the exported lines.
std::vector<Models::CardPtr> CardsOf(const ExportViewModel::Cards& views) {
    std::vector<Models::CardPtr> cards;
    cards.reserve(views.size());
    for (const CardViewModelPtr& view : views) cards.push_back(view->Card());
    return cards;
}

}  // namespace

// The default flusher looks up the cards service when it runs, not here, so a flusher set
// beforehand keeps that service out of the export.
ExportViewModel::ExportViewModel(Settings::SettingsController& settings, ExportKind format, Cards selected, Cards listed,
                                 QObject* parent)
    : ObservableObject(parent),
      m_settings(settings),
      m_format(Normalized(format)),
      m_selected(std::move(selected)),
      m_listed(std::move(listed)),
      m_flushSaves([] { return Services::CardsService::Instance().FlushPendingSavesAsync(); }) {}

// Words and both counts are computed from the flag, so they are announced after it has changed,
// and not at all when the value is the same.
void ExportViewModel::SetSelectionOnly(bool value) {
    if (!SetProperty(m_selectionOnly, value, QStringLiteral("SelectionOnly"))) return;
    OnPropertyChanged(QStringLiteral("Words"));
    OnPropertyChanged(QStringLiteral("WordCount"));
    OnPropertyChanged(QStringLiteral("IncompleteCount"));
}

// Counted afresh on each call, so cards completed in the meantime are reflected without any cache
// to reset.
int ExportViewModel::IncompleteCount() const {
    const Cards& words = Words();
    return static_cast<int>(
        std::count_if(words.begin(), words.end(), [](const CardViewModelPtr& view) { return view->IsIncomplete(); }));
}

QString ExportViewModel::FileExtension() const {
    return m_format == ExportKind::AnkiPackage ? QStringLiteral(".apkg") : QStringLiteral(".txt");
}

bool ExportViewModel::IncludeWordAudios() const { return m_settings.ExportIncludeWordAudios(); }

// The settings hold the only copy of the value. Comparing with it first avoids a needless write
// and notification; the two setters below work the same way.
void ExportViewModel::SetIncludeWordAudios(bool value) {
    if (m_settings.ExportIncludeWordAudios() == value) return;
    m_settings.SetExportIncludeWordAudios(value);
    OnPropertyChanged(QStringLiteral("IncludeWordAudios"));
}

bool ExportViewModel::IncludeReverseCards() const { return m_settings.ExportIncludeReverseCards(); }

void ExportViewModel::SetIncludeReverseCards(bool value) {
    if (m_settings.ExportIncludeReverseCards() == value) return;
    m_settings.SetExportIncludeReverseCards(value);
    OnPropertyChanged(QStringLiteral("IncludeReverseCards"));
}

int ExportViewModel::ScreenshotMode() const { return m_settings.ExportScreenshotMode(); }

void ExportViewModel::SetScreenshotMode(int value) {
    if (m_settings.ExportScreenshotMode() == value) return;
    m_settings.SetExportScreenshotMode(value);
    OnPropertyChanged(QStringLiteral("ScreenshotMode"));
}

std::optional<QString> ExportViewModel::LastExportFolder() const {
    const QString path = m_settings.ExportPath();
    if (path.isEmpty()) return std::nullopt;
    // Only the folder has to exist, not the exported file: "/exports/words.txt" gives "/exports"
    // even after the file was deleted.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) return std::nullopt;
    return folder;
}

QString ExportViewModel::SuggestedFileName() {
    return QStringLiteral("Lexiwand-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

void ExportViewModel::SetProgressStage(const QString& value) { SetProperty(m_progressStage, value, QStringLiteral("ProgressStage")); }

void ExportViewModel::SetProgressValue(int value) {
    if (SetProperty(m_progressValue, value, QStringLiteral("ProgressValue"))) OnPropertyChanged(QStringLiteral("ProgressText"));
}

// The text and the indeterminate state both derive from the maximum, so both are announced with
// it.
void ExportViewModel::SetProgressMaximum(int value) {
    if (!SetProperty(m_progressMaximum, value, QStringLiteral("ProgressMaximum"))) return;
    OnPropertyChanged(QStringLiteral("ProgressText"));
    OnPropertyChanged(QStringLiteral("IsProgressIndeterminate"));
}

QString ExportViewModel::ProgressText() const {
    // Zero stands for an unknown amount of work. Otherwise a value of 3 with a maximum of 12 reads
    // "3 / 12".
    if (m_progressMaximum == 0) return {};
    return QStringLiteral("%1 / %2").arg(m_progressValue).arg(m_progressMaximum);
}

Platform::Task<ExportOutcome> ExportViewModel::ExportAsync(QString filePath, Platform::CancellationToken token) {
    // A copy, so changing the scope during the export does not change what is written or counted.
    Cards words = Words();
    ExportOutcome outcome;
    switch (m_format) {
    case ExportKind::AnkiPackage:
        outcome = co_await ExportAnkiDeckAsync(std::move(words), filePath, token);
        break;
    case ExportKind::QuizletLines:
        outcome = co_await ExportQuizletAsync(std::move(words), filePath, token);
        break;
    default:
        outcome = co_await ExportWordListAsync(std::move(words), filePath, token);
        break;
    }
    // An exception from the export skips this line, so a failed or cancelled run leaves the
    // remembered path alone.
    m_settings.SetExportPath(filePath);
    co_return outcome;
}

Platform::Task<ExportOutcome> ExportViewModel::ExportQuizletAsync(Cards cards, QString filePath,
                                                                 Platform::CancellationToken token) {
    co_await WriteLinesAsync(filePath, Export::QuizletExporter::BuildLines(CardsOf(cards)), token);
    co_return ExportOutcome{filePath, static_cast<int>(cards.size()), 0};
}

// Writes one line per card without merging, so three cards for the same word give three lines and
// a WordCount of 3.
Platform::Task<ExportOutcome> ExportViewModel::ExportWordListAsync(Cards cards, QString filePath,
                                                                  Platform::CancellationToken token) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(cards.size()));
    for (const CardViewModelPtr& view : cards) lines.append(view->Card()->OriginalWord);
    co_await WriteLinesAsync(filePath, std::move(lines), token);
    co_return ExportOutcome{filePath, static_cast<int>(cards.size()), 0};
}

Platform::Task<void> ExportViewModel::WriteLinesAsync(QString filePath, QStringList lines, Platform::CancellationToken token) {
    SetProgressStage(Platform::AppHandles::ResourceLoader().GetStringOr(QStringLiteral("ExportDialog_Progress_Writing"),
                                                                        QStringLiteral("Writing the file…")));
    // Clears what an earlier export left behind. With the maximum at 0 the progress counts as
    // indeterminate, which suits a single write.
    SetProgressValue(0);
    SetProgressMaximum(0);
    // The pool job gets its own copies of the lines and the path and touches no member, so it
    // shares nothing with the UI thread.
    FileWriter writer = [lines = std::move(lines)](QString temporaryPath) -> Platform::Task<void> {
        return Platform::RunOnPool([lines, temporaryPath] {
            // The whole file is assembled in memory and written in one call. The lines "cat" and
            // "dog" become 10 bytes, as the last line is ended too; no lines give an empty array.
            QByteArray bytes;
            for (const QString& line : lines) {
                bytes += line.toUtf8();
                bytes += "\r\n";
            }
            Helpers::AtomicFile::WriteSynced(temporaryPath, bytes);
        });
    };
    co_await WriteThroughTemporaryFileAsync(std::move(filePath), std::move(writer), std::move(token));
}

Platform::Task<void> ExportViewModel::WriteThroughTemporaryFileAsync(QString filePath, FileWriter writer,
                                                                    Platform::CancellationToken token) {
    const QString temporaryPath = filePath + QStringLiteral(".part");
    // A process killed meanwhile leaves the sibling to the next start's sweep.
    const QString note = Helpers::TempFileCleaner::RememberPartial(QFileInfo(temporaryPath).absoluteFilePath());
    std::exception_ptr failure;
    try {
        co_await writer(temporaryPath);
        // The writer is not handed the token, so a cancellation during the write takes effect
        // here. This is the last chance: once the replacement below has begun, the token is no
        // longer looked at.
        token.ThrowIfCancellationRequested();
        Platform::FileSystem::Default().Replace(temporaryPath, filePath);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Forgotten only after the replacement, when nothing is left under the temporary name.
        Helpers::TempFileCleaner::ForgetPartial(note);
        co_return;
    }
    try {
        // Removal comes first: if it throws, the note is not forgotten and the sweep can still
        // find the file.
        Platform::FileSystem::Default().Remove(temporaryPath);
        Helpers::TempFileCleaner::ForgetPartial(note);
    } catch (...) {
        // The export's own failure is what the user needs to see; the sweep tries again.
    }
    // Passes on the failure of the export itself, even when the cleanup failed as well.
    std::rethrow_exception(failure);
}

}  // namespace Lexiwand::Core::SavedWords::ViewModels
