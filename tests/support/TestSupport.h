#pragma once
// Small helpers shared by the test executables.

#include <QString>
#include <functional>

namespace Lexiwand::Testing {

// Points HOME and the XDG data, cache, config and runtime folders at a fresh private folder for
// this process, so tests never touch the developer's own files.
void UsePrivateHome();

// The real test data folder fetched by scripts/setup (LEXIWAND_TESTDATA), or empty when unset.
QString TestDataDir();
// A file or folder of the repository (for the small fixtures under tests/data).
QString SourcePath(const QString& relative);
// A shared public data file beside the repository (../shared/testdata/...).
QString SharedTestDataPath(const QString& relative);
// `message` with an analyzer pack's staging folder (".<kind>.unpacking-<id>") named as the pack's
// folder ("<kind>"), so that failures of a pack's check compare with the installed path.
QString WithPackFolder(QString message);

// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

}  // namespace Lexiwand::Testing
