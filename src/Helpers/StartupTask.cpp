/*
 * Turns starting at login on and off through one desktop entry file, whose presence and contents
 * are the only record of the state. Enable writes EntryText to m_entryPath, Disable deletes the
 * file, and State reads it back, so changes made by the desktop's own settings are seen too. The
 * program named in the entry is chosen at construction, where a build-tree program gives way to an
 * installed one if that can run.
 */
#include "Helpers/StartupTask.h"

#include "Helpers/AtomicFile.h"
#include "Platform/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Lexiwand::Helpers {

namespace {
// The value of `key` in the [Desktop Entry] group, or "" when absent.
QString EntryValue(const QString& text, const QString& key) {
    bool inEntry = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Each group header switches the search on or off, so a key of the same name in a later
        // group, such as an action's, is not picked up.
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The first match wins, and only the first equals sign splits the line, so a value may
        // contain more. A line that starts with the sign has no key and is passed over.
        if (equals > 0 && line.left(equals).trimmed() == key) return line.mid(equals + 1).trimmed();
    }
    return {};
}

// Exec= quoting rules of desktop entries: reserved characters need double quotes,
// inside which `"`, `` ` ``, `$` and `\` are escaped with a backslash.
QString QuoteExec(const QString& program) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needs = false;
    for (const QChar c : program) needs = needs || reserved.contains(c);
    if (!needs) return program;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        // For example, /opt/my app/$x is written as "/opt/my app/\$x": the space only needs the
        // quotes, the dollar sign needs the backslash as well.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // '%' starts a field code; a literal one is written twice.
    return quoted.replace(QLatin1Char('%'), QStringLiteral("%%")) + QLatin1Char('"');
}
}  // namespace

// An empty argument selects the default for that value.
StartupTask::StartupTask(QString entryPath, QString program)
    : m_entryPath(entryPath.isEmpty() ? DefaultEntryPath() : std::move(entryPath)),
      m_program(program.isEmpty() ? DefaultProgram() : std::move(program)) {}

QString StartupTask::DefaultProgram() {
    return ProgramToStart(QCoreApplication::applicationFilePath(), QStringLiteral(LEXIWAND_BUILT_PROGRAM),
                          QStringLiteral(LEXIWAND_INSTALLED_PROGRAM));
}

QString StartupTask::ProgramToStart(const QString& running, const QString& built, const QString& installed) {
    // A build tree is rebuilt, moved and deleted; logging in should not depend on it.
    const QString runningPath = QFileInfo(running).canonicalFilePath();
    // Canonical paths make the comparison hold across symbolic links. The empty test is needed
    // because a file that does not exist yields an empty path, and two missing files would compare
    // as equal.
    if (runningPath.isEmpty() || runningPath != QFileInfo(built).canonicalFilePath()) return running;
    const QFileInfo target(installed);
    // The installed program is used only when it is an executable file other than the running one;
    // otherwise the entry keeps the path the program was started from.
    if (!target.isFile() || !target.isExecutable() || target.canonicalFilePath() == runningPath) return running;
    return installed;
}

QString StartupTask::DefaultEntryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an unset one, since it would depend on the
    // working directory.
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/lexiwand.desktop");
}

// A file that is missing or cannot be opened counts as disabled, and only the first 64 KiB are
// examined.
StartupTaskState StartupTask::State() const {
    QFile file(m_entryPath);
    if (!file.open(QIODevice::ReadOnly)) return StartupTaskState::Disabled;
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    // Desktops may switch an entry off by setting a key instead of deleting the file. An absent
    // key reads as "", which equals neither word, so a plain entry counts as enabled.
    if (EntryValue(text, QStringLiteral("Hidden")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
        EntryValue(text, QStringLiteral("X-GNOME-Autostart-enabled")).compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return StartupTaskState::Disabled;
    return StartupTaskState::Enabled;
}

// The argument stands outside the quoted program, so it stays a separate word. arg() does not scan
// the inserted text again, so percent signs in the path survive.
QString StartupTask::EntryText() const {
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Lexiwand\n"
               "Comment=Pop-up OCR dictionary\n"
               "Exec=%1 --autostart\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n")
        .arg(QuoteExec(m_program));
}

void StartupTask::Enable() const {
    const QString folder = QFileInfo(m_entryPath).absolutePath();
    // mkpath also succeeds when the folder is already there, so only a real failure throws.
    if (!QDir().mkpath(folder)) throw Platform::IoError(QStringLiteral("Could not create the folder '%1'.").arg(folder));
    AtomicFile::WriteAllText(m_entryPath, EntryText());
}

void StartupTask::Disable() const {
    // exists() follows links and reports false for a dangling one, so the link test is needed to
    // remove that too. With no entry at all there is nothing to do, and repeated calls succeed.
    if (!QFileInfo::exists(m_entryPath) && !QFileInfo(m_entryPath).isSymLink()) return;
    if (!QFile::remove(m_entryPath))
        throw Platform::IoError(QStringLiteral("Could not remove the autostart entry '%1'.").arg(m_entryPath));
}

}  // namespace Lexiwand::Helpers
