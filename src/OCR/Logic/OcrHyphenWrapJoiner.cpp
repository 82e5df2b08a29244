/*
 * Finds line-end hyphenations in a recognised result and flags the first half, leaving the text
 * itself, hyphen included, as it was. Changes go into rebuilt copies, because the word lists are
 * shared and const.
 */
#include "OCR/Logic/OcrHyphenWrapJoiner.h"

#include "Extensions/CharacterClasses.h"
#include "OCR/Logic/ParagraphTextExtractorHelper.h"

namespace Lexiwand::OCR::Logic {

using Models::OcrLine;
using Models::OcrWord;

Models::OcrResult OcrHyphenWrapJoiner::Join(const Models::OcrResult& result) {
    return RewriteParagraphs(result, [](const Models::OcrParagraph& p) { return JoinParagraph(p.Lines()); });
}

std::optional<std::vector<OcrLine>> OcrHyphenWrapJoiner::JoinParagraph(const std::vector<OcrLine>& lines) {
    if (lines.size() < 2) return std::nullopt;
    const std::vector<bool> hard = ParagraphTextExtractorHelper::FindHardBreaks(lines);
    std::optional<std::vector<OcrLine>> joined;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const auto& words = lines[i].Words();
        const auto& next = lines[i + 1].Words();
        if (hard[i] || words.empty() || next.empty() || words.back().ContinuesOnNextLine() ||
            !IsWrapped(words.back().Text(), next.front().Text()))
            continue;
        // The copy is made at the first hit, so nullopt tells RewriteParagraphs to keep the
        // paragraph as it is. The tests go on reading the unchanged `lines`.
        if (!joined) joined = lines;
        std::vector<OcrWord> copy = words;
        OcrWord::Fields last = copy.back().Stored();
        last.ContinuesOnNextLine = true;
        copy.back() = OcrWord(std::move(last));
        OcrLine::Fields line = lines[i].Stored();
        line.Words = std::make_shared<const std::vector<OcrWord>>(std::move(copy));
        (*joined)[i] = OcrLine(std::move(line));
    }
    return joined;
}

// "exam-" + "ple" and "EXAM-" + "PLE" pass; "Anglo-" + "Saxon" fails, because a capital may only
// follow a half without lower-case letters. A lone hyphen fails the length test, which also keeps
// a[a.size() - 2] in range.
bool OcrHyphenWrapJoiner::IsWrapped(const QString& a, const QString& b) {
    if (a.size() < 2 || b.isEmpty() || !OcrWord::IsWrapHyphen(a.back())) return false;
    const QChar beforeHyphen = a[a.size() - 2];
    const QChar first = b.front();
    if (!Extensions::CharacterClasses::IsLetter(beforeHyphen) || !Extensions::CharacterClasses::IsLetter(first)) return false;
    if (first.category() == QChar::Letter_Lowercase) return true;
    if (first.category() != QChar::Letter_Uppercase) return false;
    return std::none_of(a.begin(), a.end(), [](QChar c) { return c.category() == QChar::Letter_Lowercase; });
}

}  // namespace Lexiwand::OCR::Logic
