/*
 * Compares, prints and hashes detected areas corner by corner, then by score.
 */
#include "OCR/Models/OcrDetectedArea.h"

#include <QHash>

namespace Lexiwand::OCR::Models {

bool OcrDetectedArea::operator==(const OcrDetectedArea& other) const {
    // Corners are matched by position, so the same quadrilateral listed from another starting
    // corner counts as different.
    for (size_t i = 0; i < Points.size(); ++i)
        if (!SameFloat(Points[i].x, other.Points[i].x) || !SameFloat(Points[i].y, other.Points[i].y)) return false;
    return SameFloat(Score, other.Score);
}

QString OcrDetectedArea::ToString() const {
    QString text = QStringLiteral("TextBox[score(%1),").arg(Score);
    for (size_t i = 0; i < Points.size(); ++i) {
        if (i) text += QStringLiteral(", ");
        text += QStringLiteral("[x: %1, y: %2]").arg(Points[i].x).arg(Points[i].y);
    }
    return text + u']';
}

size_t qHash(const OcrDetectedArea& a, size_t seed) {
    // Each result seeds the next corner, which makes the hash depend on corner order, as equality
    // does.
    for (const cv::Point2f& p : a.Points) seed = qHashMulti(seed, p.x, p.y);
    return qHashMulti(seed, a.Score);
}

}  // namespace Lexiwand::OCR::Models
