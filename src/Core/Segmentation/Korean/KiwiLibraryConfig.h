#pragma once
// Where the expected SHA-256 digest of the Kiwi library comes from. The library arrives inside a
// downloaded pack, so the digest it must match is never built in and never taken from the pack:
// the environment variable LEXIWAND_KIWI_SHA256, else the key "LibrarySha256" of the JSON object
// in "kiwi.json" of the local data folder (format in docs/korean-analyzer.md). Read afresh on every
// call, so a changed value applies to the next opening of the analyzer.

#include <QProcessEnvironment>
#include <QString>

namespace Lexiwand::Core::Segmentation::Korean {

struct KiwiLibraryConfig {
    static constexpr const char* kVariable = "LEXIWAND_KIWI_SHA256";
    static constexpr const char* kKey = "LibrarySha256";

    QString LibrarySha256;  // as configured (trimmed); empty when nothing is configured

    // The process's configuration. Never throws; an unreadable file counts as absent.
    static KiwiLibraryConfig Load();
    // The value from `environment` when set there, otherwise from the JSON file `file`.
    static KiwiLibraryConfig Load(const QString& file, const QProcessEnvironment& environment);
    // <local data>/kiwi.json
    static QString DefaultFile();
    // The sentence a failure shows when no digest is configured.
    static QString MissingMessage();
};

}  // namespace Lexiwand::Core::Segmentation::Korean
