#pragma once
// The state behind the export dialog: which cards go out (the selection or every listed card), in
// which form, the export options (kept in the settings, read and written there every time) and
// the progress of a running export. Carries out the exports; every file is written to a ".part"
// sibling first and moved over the target only when complete, so a failed or cancelled export
// never leaves a half-written file under the target name and an older file of that name survives.
//
// Nothing is caught here: failures and the cancellation reach the caller (the dialog reports them).
// UI thread only; the package itself is written on a pool thread.

#include "Core/SavedWords/Export/CardExportOptions.h"
#include "Core/SavedWords/Export/ExportKind.h"
#include "Core/SavedWords/ViewModels/ExportOutcome.h"
#include "Core/SavedWords/ViewModels/GroupInfoList.h"
#include "Platform/CancellationToken.h"
#include "Platform/ObservableObject.h"
#include "Platform/Task.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Settings {
class SettingsController;
}

namespace Lexiwand::Core::SavedWords::ViewModels {

class ExportViewModel : public Platform::ObservableObject {
    Q_OBJECT
public:
    using Cards = std::vector<CardViewModelPtr>;
    // Writes the whole file at the path it is given.
    using FileWriter = std::function<Platform::Task<void>(QString temporaryPath)>;
    // Writes the cards' unsaved edits to the word database.
    using SaveFlusher = std::function<Platform::Task<void>()>;

    // A kind other than the Anki package and Quizlet lines is a word list.
    ExportViewModel(Settings::SettingsController& settings, Export::ExportKind format, Cards selected, Cards listed,
                    QObject* parent = nullptr);

    // Replaces the flush of the program's cards service before an Anki export.
    void SetSaveFlusher(SaveFlusher flusher) { m_flushSaves = std::move(flusher); }

    Export::ExportKind Format() const { return m_format; }

    // The scope; a change also announces Words, WordCount and IncompleteCount.
    bool SelectionOnly() const { return m_selectionOnly; }
    void SetSelectionOnly(bool value);
    int SelectionCount() const { return static_cast<int>(m_selected.size()); }
    int ListedCount() const { return static_cast<int>(m_listed.size()); }
    const Cards& Words() const { return m_selectionOnly ? m_selected : m_listed; }
    int WordCount() const { return static_cast<int>(Words().size()); }
    // Cards of the scope that lack at least one required field.
    int IncompleteCount() const;
    // ".apkg" for an Anki package, ".txt" otherwise.
    QString FileExtension() const;

    // The export options, stored in the settings; announced when the value changes.
    bool IncludeWordAudios() const;
    void SetIncludeWordAudios(bool value);
    bool IncludeReverseCards() const;
    void SetIncludeReverseCards(bool value);
    int ScreenshotMode() const;  // 0 whole, 1 sentence, 2 none
    void SetScreenshotMode(int value);
    // The three options as they are stored now.
    Export::CardExportOptions Options() const;

    // The folder of the last export when it still exists.
    std::optional<QString> LastExportFolder() const;
    // "Lexiwand-" and today's local date as yyyy-MM-dd, without extension.
    static QString SuggestedFileName();

    // Progress of a running export; a maximum of 0 means the amount of work is unknown.
    QString ProgressStage() const { return m_progressStage; }
    void SetProgressStage(const QString& value);
    int ProgressValue() const { return m_progressValue; }
    void SetProgressValue(int value);
    int ProgressMaximum() const { return m_progressMaximum; }
    void SetProgressMaximum(int value);
    // "" while indeterminate, else "value / maximum".
    QString ProgressText() const;
    bool IsProgressIndeterminate() const { return m_progressMaximum == 0; }

    // Exports the scope as it is now in the dialog's form, then remembers the path as ExportPath.
    Platform::Task<ExportOutcome> ExportAsync(QString filePath, Platform::CancellationToken token);
    // Completes incomplete cards, writes pending edits to the database, then writes the package.
    Platform::Task<ExportOutcome> ExportAnkiDeckAsync(Cards cards, QString filePath, Platform::CancellationToken token);
    Platform::Task<ExportOutcome> ExportQuizletAsync(Cards cards, QString filePath, Platform::CancellationToken token);
    Platform::Task<ExportOutcome> ExportWordListAsync(Cards cards, QString filePath, Platform::CancellationToken token);

    // Writes the lines as UTF-8 without a byte-order mark, each ended by CR LF, through a ".part" file.
    Platform::Task<void> WriteLinesAsync(QString filePath, QStringList lines, Platform::CancellationToken token);
    // Lets `writer` write `filePath` + ".part", then moves that over `filePath`. Any failure
    // (cancellation included) removes the ".part" file and is passed on; the target is untouched.
    static Platform::Task<void> WriteThroughTemporaryFileAsync(QString filePath, FileWriter writer,
                                                              Platform::CancellationToken token);

private:
    Settings::SettingsController& m_settings;
    Export::ExportKind m_format;
    Cards m_selected;
    Cards m_listed;
    bool m_selectionOnly = false;
    QString m_progressStage;
    int m_progressValue = 0;
    int m_progressMaximum = 0;
    SaveFlusher m_flushSaves;
};

}  // namespace Lexiwand::Core::SavedWords::ViewModels
