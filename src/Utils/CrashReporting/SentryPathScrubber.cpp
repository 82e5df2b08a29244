#include "Utils/CrashReporting/SentryPathScrubber.h"

#include "Utils/CrashReporting/CrashEvent.h"

#include <QDir>

namespace Lexiwand::Utils::CrashReporting {

namespace {
// A Linux home below /home, not as the tail of a longer path such as /srv/home/x.
const QRegularExpression& LinuxHomePath() {
    static const QRegularExpression pattern(QStringLiteral(R"((?<![\w.-])/home/[^/\s:*?"'<>|]+)"));
    return pattern;
}
}  // namespace

const QRegularExpression& SentryPathScrubber::UserProfilePath() {
    static const QRegularExpression pattern(
        QStringLiteral(R"([A-Za-z]:[\\/]{1,2}Users[\\/]{1,2}(?!Public|Default|All Users)[^\\/:*?"'<>|\r\n]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString SentryPathScrubber::ScrubText(const QString& text, const QString& home) {
    QString result = text;
    result.replace(UserProfilePath(), QStringLiteral("%USERPROFILE%"));
    const QString cleanHome = home.isEmpty() ? QString() : QDir::cleanPath(home);
    if (cleanHome.size() > 1) {
        const QRegularExpression homePattern(QStringLiteral(R"((?<![\w.-])%1(?![\w.-]))")
                                                 .arg(QRegularExpression::escape(cleanHome)));
        result.replace(homePattern, QStringLiteral("~"));
    }
    result.replace(LinuxHomePath(), QStringLiteral("~"));
    return result;
}

void SentryPathScrubber::Scrub(CrashEvent& event) {
    const QString home = QDir::homePath();
    for (ExceptionRecord& record : event.Exceptions)
        if (!record.Value.isEmpty()) record.Value = ScrubText(record.Value, home);
    if (!event.Message.isEmpty()) event.Message = ScrubText(event.Message, home);
    // A program run from a home folder names its user in its path; the build id finds it anyway.
    for (DebugImage& image : event.DebugImages) image.CodeFile = ScrubText(image.CodeFile, home);
}

}  // namespace Lexiwand::Utils::CrashReporting
