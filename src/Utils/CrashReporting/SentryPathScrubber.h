#pragma once
// Keeps user names out of crash reports: profile paths in exception and event messages are
// replaced before an event is stored or sent. Stack frames, tags and extras are left as they are.

#include <QRegularExpression>
#include <QString>

namespace Lexiwand::Utils::CrashReporting {

struct CrashEvent;

class SentryPathScrubber {
public:
    // A Windows profile path up to its user segment (any drive, either slash, doubled separators),
    // except the shared profiles Public, Default and All Users. Case-insensitive.
    static const QRegularExpression& UserProfilePath();

    // Windows profile paths become "%USERPROFILE%"; the home folder `home` and "/home/<user>"
    // become "~". A `home` of "" or "/" is not replaced.
    static QString ScrubText(const QString& text, const QString& home);
    // Scrubs every exception message and the event message with the process's home folder.
    static void Scrub(CrashEvent& event);
};

}  // namespace Lexiwand::Utils::CrashReporting
