/*
 * Gives character boxes their diagnostic text and hash, and supplies one shared empty list.
 */
#include "OCR/Models/OcrCharacter.h"

#include <QHash>

namespace Lexiwand::OCR::Models {

QString OcrCharacter::ToString() const {
    return QStringLiteral("OcrCharacter { Text = %1, RotatedRect = %2 }").arg(Text, RotatedRectText(RotatedRect));
}

size_t qHash(const OcrCharacter& c, size_t seed) {
    // Mixes the same fields that operator== compares; the two must change together.
    return qHashMulti(seed, c.Text, c.RotatedRect.center.x, c.RotatedRect.center.y, c.RotatedRect.size.width,
                      c.RotatedRect.size.height, c.RotatedRect.angle);
}

const OcrCharacterList& EmptyCharacterList() {
    // Created once, so empty lists taken from here also match by identity.
    static const OcrCharacterList empty = std::make_shared<const std::vector<OcrCharacter>>();
    return empty;
}

}  // namespace Lexiwand::OCR::Models
