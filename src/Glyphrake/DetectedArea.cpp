/*
 * Writes the separator before each later point, so the closing "]]" ends both the last point and
 * the list; the stream operator prints the same string.
 */
#include "Glyphrake/DetectedArea.h"

#include "Glyphrake/TextFormat.h"

#include <ostream>

namespace Glyphrake {

std::string DetectedArea::ToString() const {
    std::string text = "TextBox[score(" + FormatNumber(Score) + "),[x: ";
    for (size_t i = 0; i < Points.size(); ++i) {
        if (i > 0) text += "], [x: ";
        text += FormatNumber(Points[i].x) + ", y: " + FormatNumber(Points[i].y);
    }
    return text + "]]";
}

std::ostream& operator<<(std::ostream& out, const DetectedArea& area) { return out << area.ToString(); }

}  // namespace Glyphrake
