#pragma once
// The one check for a name that must stay a single path segment (a file name from outside input:
// a dictionary identifier, a download's file name), so that it cannot climb out of its folder.

#include <QStringView>

namespace Lexiwand::Helpers {

// True when `name` is usable as one path segment: not empty, not "." or "..", and without "/",
// "\" or NUL.
bool IsSingleSegment(QStringView name);

}  // namespace Lexiwand::Helpers
