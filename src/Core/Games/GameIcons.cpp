/*
 * Finds an icon for a window or its executable and keeps it as a PNG file in a folder. Capture
 * asks the window first through WindowIcon and falls back to DesktopEntryIcon, which searches the
 * installed desktop entries for one that starts the same executable. Store writes the image and
 * returns the bare file name that Load and Delete later take together with the same folder.
 * Failures give a null image or an empty name, not an exception.
 */
#include "Core/Games/GameIcons.h"

#include "Helpers/PathSegment.h"
#include "Platform/CrashReporting.h"
#include "Platform/Exceptions.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace Lexiwand::Core::Games {

namespace {

// A window's icon list may be large (many sizes); more than this is refused.
constexpr unsigned long kMaxIconLongs = 4 * 1024 * 1024;

QStringList DataFolders() {
    QStringList folders;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    // The user's own folder comes first, so its entries and icons win over the system's.
    folders << home;
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) folders << dir;
    return folders;
}

// The file behind an icon name of the theme (hicolor, the fall-back every theme inherits) or
// the legacy pixmaps folder; empty when none.
QString ThemeIconFile(const QString& name) {
    // The order is the preference: the largest bitmap first and the scalable folder last. All
    // sizes in one data folder, and then its pixmaps, are tried before the next data folder.
    static const char* kSizes[] = {"512x512", "256x256", "128x128", "96x96", "64x64", "48x48", "32x32", "scalable"};
    for (const QString& base : DataFolders()) {
        for (const char* size : kSizes)
            for (const char* extension : {".png", ".svg", ".xpm"}) {
                const QString file = base + QStringLiteral("/icons/hicolor/") + QLatin1String(size)
                    + QStringLiteral("/apps/") + name + QLatin1String(extension);
                if (QFileInfo::exists(file)) return file;
            }
        for (const char* extension : {".png", ".svg", ".xpm"}) {
            const QString file = base + QStringLiteral("/pixmaps/") + name + QLatin1String(extension);
            if (QFileInfo::exists(file)) return file;
        }
    }
    return {};
}

// The program an Exec line starts: its first word, without quotes.
QString ExecProgram(const QString& line) {
    QString program = line.trimmed().section(QLatin1Char(' '), 0, 0);
    // A quoted path may contain spaces. For "/opt/My Game/run" %U, with its quotes, the first word
    // is only "/opt/My, so the text between the first two quotes is taken instead: /opt/My
    // Game/run.
    if (program.startsWith(QLatin1Char('"'))) program = line.trimmed().section(QLatin1Char('"'), 1, 1);
    return program;
}

// A program with a slash is resolved as a path, a bare name through PATH. executablePath must
// already be canonical, because links are resolved on the other side only.
bool RunsExecutable(const QString& program, const QString& executablePath) {
    if (program.isEmpty()) return false;
    if (program.contains(QLatin1Char('/'))) return QFileInfo(program).canonicalFilePath() == executablePath;
    const QString found = QStandardPaths::findExecutable(program);
    return !found.isEmpty() && QFileInfo(found).canonicalFilePath() == executablePath;
}

}  // namespace

QImage GameIcons::WindowIcon(Platform::X11::WindowId window) {
    if (!window) return {};
    auto connection = Platform::X11::X11Connection::TryOpen();
    if (!connection) return {};
    Display* display = connection->Get();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is given in 32-bit units, so at most 4,194,304 values are read. An icon cut off
    // by that limit fails the size check in the loop below.
    if (XGetWindowProperty(display, window, connection->Intern("_NET_WM_ICON"), 0, long(kMaxIconLongs), False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) != Success
        || !data)
        return {};
    // Format-32 properties come as longs, one 0xAARRGGBB pixel each.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    unsigned long best = 0, bestOffset = 0, at = 0;
    QSize bestSize;
    // The list is a run of icons, each a width, a height and then width * height pixels. A 16x16
    // icon takes 2 + 256 values, so the one after it starts at 258.
    while (format == 32 && at + 2 <= count) {
        const unsigned long width = values[at], height = values[at + 1];
        // The loop condition guarantees two header values, so count - at - 2 can't go below zero,
        // and the 4096 limits keep the product at 16,777,216 or less. A bad header ends the walk,
        // since the next icon can't be located; icons found before it still count.
        if (width == 0 || height == 0 || width > 4096 || height > 4096 || width * height > count - at - 2) break;
        // The largest area wins; of two equal ones the first is kept.
        if (width * height > best) {
            best = width * height;
            bestOffset = at + 2;
            bestSize = QSize(int(width), int(height));
        }
        at += 2 + width * height;
    }
    QImage icon;
    if (best > 0) {
        icon = QImage(bestSize, QImage::Format_ARGB32);
        for (int y = 0; y < bestSize.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(icon.scanLine(y));
            // On 64-bit systems a long has 64 bits while the pixel fills only the low 32, so the
            // rest is masked off.
            for (int x = 0; x < bestSize.width(); ++x)
                row[x] = QRgb(values[bestOffset + size_t(y) * size_t(bestSize.width()) + size_t(x)] & 0xFFFFFFFFu);
        }
    }
    // The pixels have been copied by now. There is no return between a successful read and this
    // line, so an empty or malformed list is freed too.
    XFree(data);
    return icon;
}

QImage GameIcons::DesktopEntryIcon(const QString& executablePath) {
    // The canonical path is empty when the file doesn't exist, and then nothing could match.
    const QString target = QFileInfo(executablePath).canonicalFilePath();
    if (target.isEmpty()) return {};
    for (const QString& base : DataFolders()) {
        QDir folder(base + QStringLiteral("/applications"));
        for (const QString& name : folder.entryList({QStringLiteral("*.desktop")}, QDir::Files)) {
            QFile file(folder.filePath(name));
            if (file.size() > 256 * 1024 || !file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
            QString icon;
            bool matches = false, inEntry = false;
            QTextStream in(&file);
            while (!in.atEnd()) {
                const QString line = in.readLine();
                // Only the main group counts. Other groups, such as desktop actions, can have Exec
                // and Icon lines of their own.
                if (line.startsWith(QLatin1Char('['))) inEntry = line == QLatin1String("[Desktop Entry]");
                if (!inEntry) continue;
                // A localised key such as "Icon[de]=" doesn't have this prefix and is passed over.
                if (line.startsWith(QLatin1String("Icon="))) icon = line.mid(5).trimmed();
                else if (line.startsWith(QLatin1String("Exec=")) || line.startsWith(QLatin1String("TryExec=")))
                    matches = matches || RunsExecutable(ExecProgram(line.section(QLatin1Char('='), 1)), target);
            }
            // Checked after the whole file is read, because Icon and Exec may come in either
            // order.
            if (!matches || icon.isEmpty()) continue;
            const QString iconPath = icon.startsWith(QLatin1Char('/')) ? icon : ThemeIconFile(icon);
            if (iconPath.isEmpty()) continue;
            QImageReader reader(iconPath);
            reader.setScaledSize(QSize(kSize * 2, kSize * 2));
            const QImage image = reader.read();
            // An icon that can't be decoded doesn't end the search; a later entry may start the
            // same executable.
            if (!image.isNull()) return image;
        }
    }
    return {};
}

QImage GameIcons::Capture(Platform::X11::WindowId window, const QString& executablePath) {
    QImage icon = WindowIcon(window);
    if (icon.isNull() && !executablePath.isEmpty()) icon = DesktopEntryIcon(executablePath);
    return icon;
}

// Returns the file name to remember, or an empty string when nothing was stored. The executable
// "game.exe" gives "game.exe.icon", so storing again under the same name replaces the earlier
// icon.
QString GameIcons::Store(const QString& folder, const QString& executableName, const QImage& icon) {
    if (icon.isNull() || executableName.isEmpty()) return {};
    const QString fileName = executableName + QStringLiteral(".icon");
    if (!Helpers::IsSingleSegment(fileName)) return {};
    try {
        if (!QDir().mkpath(folder)) throw Platform::IoError(QStringLiteral("Cannot create %1").arg(folder));
        // Only wider images are shrunk, keeping their proportions; smaller ones are stored as they
        // are.
        const QImage scaled = icon.width() > kSize * 2 ? icon.scaledToWidth(kSize * 2, Qt::SmoothTransformation) : icon;
        QSaveFile file(QDir(folder).filePath(fileName));
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
        // leaves an earlier icon intact.
        if (!file.open(QIODevice::WriteOnly) || !scaled.save(&file, "PNG") || !file.commit())
            throw Platform::IoError(QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
        return fileName;
    } catch (...) {
        Platform::CrashReporting::CaptureMessage(Platform::MessageOf(std::current_exception()), Platform::ReportLevel::Info);
        return {};
    }
}

QImage GameIcons::Load(const QString& folder, const QString& iconFile) {
    if (iconFile.isEmpty() || !Helpers::IsSingleSegment(iconFile)) return {};
    const QString path = QDir(folder).filePath(iconFile);
    if (!QFileInfo(path).isFile()) return {};
    QImageReader reader(path);
    const QSize size = reader.size();
    // The height follows the width: a 200x100 image is read at kSize by kSize / 2. The minimum of
    // 1 keeps a very wide image from ending up with no height. When the size can't be told
    // beforehand, the image is read unscaled.
    if (size.isValid() && size.width() > 0)
        reader.setScaledSize(QSize(kSize, std::max(1, size.height() * kSize / size.width())));
    return reader.read();
}

void GameIcons::Delete(const QString& folder, const QString& iconFile) {
    if (iconFile.isEmpty() || !Helpers::IsSingleSegment(iconFile)) return;
    QFile file(QDir(folder).filePath(iconFile));
    // A file that is already gone counts as deleted; a failed removal is reported, but the caller
    // isn't told.
    if (file.exists() && !file.remove())
        Platform::CrashReporting::CaptureMessage(
            QStringLiteral("Cannot delete the game icon %1: %2").arg(file.fileName(), file.errorString()),
            Platform::ReportLevel::Info);
}

}  // namespace Lexiwand::Core::Games
