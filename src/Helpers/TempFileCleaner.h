#pragma once
// Removes the short-lived "temp_" files that other areas leave in the temporary folder, packages
// of Anki syncs ("Lexiwand-*.apkg"), the ".part" siblings of exports a killed process left behind
// elsewhere (remembered in the temporary folder while they are written), and the retired
// "anki_thumbnails" folder of the local data folder.

#include "Platform/Clock.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace Lexiwand::Helpers {

struct SweepOptions {
    // Stop before the next file once this much time has passed; absent means no limit.
    std::optional<Platform::Duration> limit;
    // Only files last modified before this moment; absent means every match. The start-up sweep
    // passes the process start, because files can be deleted here while another part still holds
    // them open.
    std::optional<QDateTime> modifiedBefore;
    QString temporaryFolder;  // empty: the package's temporary folder
    QString localFolder;      // empty: the package's local data folder
    Platform::IClock* clock = nullptr;  // null: the system clock
};

class TempFileCleaner {
public:
    // Sweeps on a pool thread (files older than the process start only); returns at once.
    static void SweepInBackground();
    // Sweeps on this thread for at most half a second (plus the deletion under way).
    static void SweepBeforeExit();
    // Never throws: a failure of one file is skipped, any other failure ends the sweep and is
    // sent to crash reporting.
    static void Sweep(const SweepOptions& options);
    // When this process started (UTC).
    static QDateTime ProcessStart();

    // Remembers a ".part" file about to be written outside the temporary folder (and the ".part"
    // of its own that its writer may use); the start-up sweep of a later process deletes both
    // when the writer never got to ForgetPartial. Returns the note to hand to ForgetPartial;
    // never throws (a note that cannot be written is not kept). `temporaryFolder` empty: the
    // package's.
    static QString RememberPartial(const QString& partPath, const QString& temporaryFolder = {});
    static void ForgetPartial(const QString& note);
};

}  // namespace Lexiwand::Helpers
