#pragma once
// Configuration of crash reporting and of the error dialogs that is never built into the program:
// the crash-report address (it holds the project's key), the publisher identities that tell the
// distribution channel apart, and the support address of the start-up failure text.
// Read from the environment, else from "crash-reporting.json" in the local data folder (format in
// docs/crash-reports.md). Missing values are empty.

#include <QProcessEnvironment>
#include <QString>

namespace Lexiwand::Utils::CrashReporting {

struct CrashReportingConfig {
    QString Dsn;               // LEXIWAND_CRASH_DSN / "Dsn"
    QString StorePublisher;    // LEXIWAND_STORE_PUBLISHER / "StorePublisher"
    QString SigningSubject;    // LEXIWAND_SIGNING_SUBJECT / "SigningSubject"
    QString SupportAddress;    // LEXIWAND_SUPPORT_ADDRESS / "SupportAddress"
    QString SupportAddressRu;  // LEXIWAND_SUPPORT_ADDRESS_RU / "SupportAddressRu"; empty: SupportAddress

    // The process's configuration. Never throws; an unreadable file counts as absent.
    static CrashReportingConfig Load();
    // Each value from `environment` when set there, otherwise from the JSON file `file`.
    static CrashReportingConfig Load(const QString& file, const QProcessEnvironment& environment);
    static QString DefaultFile();
};

}  // namespace Lexiwand::Utils::CrashReporting
