/*
 * Checks the whole name against the two dot entries, then each character, so "a..b" passes and
 * "../a" fails.
 */
#include "Helpers/PathSegment.h"

namespace Lexiwand::Helpers {

bool IsSingleSegment(QStringView name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == QChar(0)) return false;
    }
    return true;
}

}  // namespace Lexiwand::Helpers
