#pragma once
// Checks for paths built from dictionary content or identifiers, so that outside input can never
// name a file outside its dictionary folder. Comparisons are case-sensitive and symlinks are
// resolved before the check, so a link cannot lead out of the folder. Thread-safe.

#include <QString>

#include <initializer_list>

namespace Lexiwand::Core::Dictionaries::Engine::PathGuard {

// True when `name` is usable as one path segment: not empty, not "." or "..", and without "/",
// "\" or NUL.
bool IsSingleSegment(QStringView name);

// The canonical path of the existing regular file `relative` (forward slashes) inside `root`,
// or empty when it does not exist, is not a regular file, or resolves outside `root`.
QString ResolveFileInside(const QString& root, const QString& relative);

// The first of `searchRoots` (each a path relative to `folder`, "" for the folder itself) in
// which `relative` names an existing regular file whose canonical path lies inside the canonical
// `folder`; empty when none does. A search root that is itself a link out of the folder (a "res"
// folder pointing elsewhere) therefore serves nothing.
QString ResolveResource(const QString& folder, std::initializer_list<QStringView> searchRoots, const QString& relative);

}  // namespace Lexiwand::Core::Dictionaries::Engine::PathGuard
