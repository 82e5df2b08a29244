#include "Core/Dictionaries/Engine/PathGuard.h"

#include <QDir>
#include <QFileInfo>

namespace Lexiwand::Core::Dictionaries::Engine::PathGuard {

bool IsSingleSegment(QStringView name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == QChar(0)) return false;
    return true;
}

QString ResolveFileInside(const QString& root, const QString& relative) {
    if (relative.isEmpty() || relative.startsWith(u'/') || relative.contains(QChar(0))) return {};
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty()) return {};
    const QFileInfo candidate(QDir(canonicalRoot).filePath(relative));
    const QString canonical = candidate.canonicalFilePath();
    if (canonical.isEmpty() || !canonical.startsWith(canonicalRoot + u'/')) return {};
    if (!QFileInfo(canonical).isFile()) return {};
    return canonical;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::PathGuard
