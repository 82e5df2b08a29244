#pragma once
// One morpheme as Kiwi reports it.

#include <QString>
#include <cstdint>

namespace Lexiwand::Core::Segmentation::Korean {

struct KiwiMorpheme {
    QString Form;  // base form, which may differ from the text (갔 → 가 + 았)
    QString Tag;   // part of speech, e.g. "NNB", "VV-R" (tag, hyphen, sub-tag)
    int32_t Position = 0;  // UTF-16 offset of the first code unit in the analysed text
    int32_t Length = 0;    // in UTF-16 code units

    int32_t End() const { return Position + Length; }
    bool operator==(const KiwiMorpheme&) const = default;
    // "KiwiMorpheme { Form = 가, Tag = VV, Position = 4, Length = 1 }"
    QString ToString() const {
        return QStringLiteral("KiwiMorpheme { Form = %1, Tag = %2, Position = %3, Length = %4 }")
            .arg(Form, Tag)
            .arg(Position)
            .arg(Length);
    }
};

}  // namespace Lexiwand::Core::Segmentation::Korean
