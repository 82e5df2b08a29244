#pragma once
// One recognised word of a line (or, split, one character of a word). An immutable value: copy it
// with changes through Stored():
//
//   OcrWord::Fields fields = word.Stored();
//   fields.WordIndex = 3;
//   OcrWord moved(std::move(fields));
//
// Derived members are computed in the constructor, so instances are safe to share between threads.
// Equality compares the stored members; lists (Characters, the analysis' lists) by identity.

#include "OCR/Models/OcrCharacter.h"
#include "OCR/Models/WordAnalysis.h"

#include <QString>
#include <optional>
#include <vector>

namespace Lexiwand::OCR::Models {

class OcrWord {
public:
    struct Fields {
        cv::RotatedRect RotatedRect;
        QString Text = QStringLiteral("");  // an absent engine text becomes ""
        int32_t LineIndex = 0;              // LineIndex of the word's line
        int32_t WordIndex = 0;              // position in the line's word list
        // Absent for languages without an analyzer and for words the analyzer did not cover.
        std::optional<WordAnalysis> Analysis;
        // The text goes on in the first word of the next line (a line wrap cut the word).
        bool ContinuesOnNextLine = false;
        // Boxes of the engine's pieces where the re-segmenter joined several.
        OcrCharacterList Characters = EmptyCharacterList();
        // Index of the character this word stands for (SplitCharacters); -1 for a whole word.
        int32_t CharacterIndex = -1;
    };

    OcrWord() : OcrWord(Fields{}) {}
    explicit OcrWord(Fields fields);

    const Fields& Stored() const { return m_fields; }
    const cv::RotatedRect& RotatedRect() const { return m_fields.RotatedRect; }
    const QString& Text() const { return m_fields.Text; }
    int32_t LineIndex() const { return m_fields.LineIndex; }
    int32_t WordIndex() const { return m_fields.WordIndex; }
    const std::optional<WordAnalysis>& Analysis() const { return m_fields.Analysis; }
    bool ContinuesOnNextLine() const { return m_fields.ContinuesOnNextLine; }
    const std::vector<OcrCharacter>& Characters() const { return *m_fields.Characters; }
    int32_t CharacterIndex() const { return m_fields.CharacterIndex; }

    // ContinuesOnNextLine, more than one character, and the last is "-", U+2010 or U+2011.
    bool EndsWithWrapHyphen() const { return m_endsWithWrapHyphen; }
    const cv::Rect& BoundingRect() const { return m_boundingRect; }

    // One word per entry of Characters, in order: the character's text and box, this word's
    // LineIndex and WordIndex, CharacterIndex i, no analysis, no characters. The overlay outlines
    // single characters with them.
    std::vector<OcrWord> SplitCharacters() const;

    bool operator==(const OcrWord& other) const;
    // "OcrWord { RotatedRect = …, Text = …, … }", stored then derived members.
    QString ToString() const;

    static bool IsWrapHyphen(QChar c) { return c == u'-' || c == QChar(0x2010) || c == QChar(0x2011); }

private:
    Fields m_fields;
    cv::Rect m_boundingRect;
    bool m_endsWithWrapHyphen = false;
};

size_t qHash(const OcrWord& word, size_t seed = 0);

using OcrWordList = std::shared_ptr<const std::vector<OcrWord>>;
const OcrWordList& EmptyWordList();

}  // namespace Lexiwand::OCR::Models
