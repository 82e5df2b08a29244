#pragma once
// Checks for paths built from dictionary content or identifiers, so that outside input can never
// name a file outside its dictionary folder. Comparisons are case-sensitive and symlinks are
// resolved before the check, so a link cannot lead out of the folder. Thread-safe.

#include <QString>

namespace Lexiwand::Core::Dictionaries::Engine::PathGuard {

// True when `name` is usable as one path segment: not empty, not "." or "..", and without "/",
// "\" or NUL.
bool IsSingleSegment(QStringView name);

// The canonical path of the existing regular file `relative` (forward slashes) inside `root`,
// or empty when it does not exist, is not a regular file, or resolves outside `root`.
QString ResolveFileInside(const QString& root, const QString& relative);

}  // namespace Lexiwand::Core::Dictionaries::Engine::PathGuard
