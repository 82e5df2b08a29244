#pragma once
// Splits Chinese text into words, as jieba's accurate mode with its hidden Markov model does:
// 1. the text is cut into segmentable blocks (Han characters, ASCII letters and digits, "+#&._%-")
//    and the rest, which becomes one token per line break, white-space unit or code point;
// 2. each block follows the most probable route through the graph of the dictionary words it
//    holds (a route scores the sum of its words' log frequencies);
// 3. runs the route leaves as single characters, and that are no dictionary word together, go
//    through the hidden Markov model, which finds words the dictionary does not know.
// The tokens are in text order, do not overlap and cover every code unit of the text.
//
// Built once by Load from the three files of the Chinese model folder, then immutable: Segment and
// Pinyin keep their working data local to the call and are safe on any thread.

#include "Core/Segmentation/Chinese/ChineseHmm.h"
#include "Core/Segmentation/Chinese/ChineseWordDictionary.h"
#include "Core/Segmentation/Chinese/PinyinTable.h"
#include "Core/Segmentation/Chinese/Token.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

namespace Lexiwand::Core::Segmentation::Chinese {

class ChineseSegmenter {
public:
    // Loads "dict.txt", "pinyin.txt" and "hmm.txt" of `folder`. Throws FileNotFound for a missing
    // file, IoError when one cannot be read, FormatError naming the file and line of a malformed
    // number or state field, InvalidData for a dictionary whose frequencies do not add up to a
    // positive total. Nothing partial is returned.
    static std::unique_ptr<ChineseSegmenter> Load(const QString& folder);

    // The tokens of `text`; none for the empty text. Throws nothing for any text on a model with
    // numeric tables.
    std::vector<Token> Segment(QStringView text) const;

    // The numbered pinyin of `word`: its own entry, or for a word of two or more units the readings
    // of the longest entries it starts with (down to single code points) joined by single spaces;
    // nothing when some code point is covered by none.
    std::optional<QString> Pinyin(QStringView word) const;
    // The same with tone marks ("zhōng guó"), converted once at load.
    std::optional<QString> MarkedPinyin(QStringView word) const;

    const ChineseWordDictionary& Words() const { return m_words; }
    const ChineseHmm& Hmm() const { return m_hmm; }
    const PinyinTable& Readings() const { return m_pinyin; }

private:
    struct Workspace;

    ChineseSegmenter(ChineseWordDictionary words, PinyinTable pinyin, ChineseHmm hmm);

    // Stage 2 for one segmentable block.
    void CutDag(QStringView block, TokenSink& sink, Workspace& work) const;
    // A run the route left as single steps: one token per unit when the run is a word, else stage 3.
    void FlushBuffer(QStringView block, qsizetype start, qsizetype end, TokenSink& sink) const;
    // Stage 3: Han runs through the Markov model; alphanumeric runs, numbers with a fraction and a
    // percent sign, and the stretches between them, one token each.
    void CutUnknown(QStringView run, TokenSink& sink) const;
    std::optional<QString> Cover(QStringView word, bool marked) const;
    // Stage 1 for text outside the blocks.
    static void CutOther(QStringView piece, TokenSink& sink);

    ChineseWordDictionary m_words;
    PinyinTable m_pinyin;
    ChineseHmm m_hmm;
    double m_logTotal;
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
