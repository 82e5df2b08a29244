#pragma once
// The box of one character of a word, as the engine read it.

#include "OCR/Models/OcrGeometry.h"

#include <QString>
#include <memory>
#include <vector>

namespace Lexiwand::OCR::Models {

struct OcrCharacter {
    QString Text;  // usually one character
    cv::RotatedRect RotatedRect;

    bool operator==(const OcrCharacter& other) const {
        return Text == other.Text && SameRotatedRect(RotatedRect, other.RotatedRect);
    }
    QString ToString() const;
};

size_t qHash(const OcrCharacter& character, size_t seed = 0);

// Shared, immutable; records that hold one compare it by identity.
using OcrCharacterList = std::shared_ptr<const std::vector<OcrCharacter>>;
const OcrCharacterList& EmptyCharacterList();

}  // namespace Lexiwand::OCR::Models
