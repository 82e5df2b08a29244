/*
 * Turns a relative path into the canonical path of a regular file, but only when that file lies
 * below a boundary folder. Both resolvers go through ResolveWithin, which lets the file system
 * resolve links and ".." first and compares prefixes afterwards. An empty string means refused or
 * not found at each stage.
 */
#include "Core/Dictionaries/Engine/PathGuard.h"

#include "Helpers/PathSegment.h"

#include <QDir>
#include <QFileInfo>

namespace Lexiwand::Core::Dictionaries::Engine::PathGuard {

bool IsSingleSegment(QStringView name) { return Helpers::IsSingleSegment(name); }

namespace {
// `relative` resolved from `root`, accepted only inside the canonical `boundary`.
QString ResolveWithin(const QString& canonicalBoundary, const QString& root, const QString& relative) {
    // An absolute path has to stop here because QDir::filePath() would return it unchanged and
    // ignore the root.
    if (relative.isEmpty() || relative.startsWith(u'/') || relative.contains(QChar(0))) return {};
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty()) return {};
    const QFileInfo candidate(QDir(canonicalRoot).filePath(relative));
    const QString canonical = candidate.canonicalFilePath();
    // The added slash ends the prefix at a whole folder name: with the boundary "/d/ab", the file
    // "/d/abc/x" is refused.
    if (canonical.isEmpty() || !canonical.startsWith(canonicalBoundary + u'/')) return {};
    if (!QFileInfo(canonical).isFile()) return {};
    return canonical;
}
}  // namespace

QString ResolveFileInside(const QString& root, const QString& relative) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    return canonicalRoot.isEmpty() ? QString() : ResolveWithin(canonicalRoot, root, relative);
}

QString ResolveResource(const QString& folder, std::initializer_list<QStringView> searchRoots, const QString& relative) {
    const QString boundary = QFileInfo(folder).canonicalFilePath();
    if (boundary.isEmpty()) return {};
    for (QStringView root : searchRoots) {
        const QString path = ResolveWithin(boundary, root.isEmpty() ? folder : folder + u'/' + root.toString(), relative);
        if (!path.isEmpty()) return path;
    }
    return {};
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::PathGuard
