#include "Core/Dictionaries/Engine/PathGuard.h"

#include "Helpers/PathSegment.h"

#include <QDir>
#include <QFileInfo>

namespace Lexiwand::Core::Dictionaries::Engine::PathGuard {

bool IsSingleSegment(QStringView name) { return Helpers::IsSingleSegment(name); }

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
