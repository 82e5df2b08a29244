/*
 * Decodes each batch item in one pass over its time steps, collecting the text, the character
 * scores and a flag for every step that emitted. The flags carry the characters' positions to
 * GetWordInfo, which needs the text still in step order and cuts it into words. Only after that
 * are right-to-left results turned round, the text and the word lists separately. The text, score
 * and flag buffers are reused, so they are reset before each item.
 */
#include "Glyphrake/CTCLabelDecoder.h"

#include "Glyphrake/Exceptions.h"
#include "Glyphrake/Numeric.h"
#include "Glyphrake/UnicodeHelper.h"

#include <algorithm>
#include <numeric>

namespace Glyphrake {

namespace {

// The Hangul test comes first, so a character that both tests accept counts as Hangul.
WordType TypeOf(char16_t c) {
    if (UnicodeHelper::IsHangul(c)) return WordType::Hangul;
    if (UnicodeHelper::IsEastAsian(c)) return WordType::EastAsian;
    return WordType::EnNum;
}

// Turns both levels round, the words and the characters inside each, so characters, columns and
// types still match by index.
void ReverseWords(WordInfo& info) {
    std::reverse(info.WordChars.begin(), info.WordChars.end());
    std::reverse(info.WordColumns.begin(), info.WordColumns.end());
    std::reverse(info.WordTypes.begin(), info.WordTypes.end());
    for (auto& chars : info.WordChars) std::reverse(chars.begin(), chars.end());
    for (auto& columns : info.WordColumns) std::reverse(columns.begin(), columns.end());
}

}  // namespace

CTCLabelDecoder::CTCLabelDecoder(std::vector<std::u16string> characters) : m_characters(std::move(characters)) {}

std::pair<std::vector<CTCLabelDecoder::TextScore>, std::vector<WordInfo>> CTCLabelDecoder::Decode(
    const int64_t* indices, const float* probabilities, int64_t batch, int64_t steps, bool wordData,
    const std::vector<float>* ratios, float maxRatio) const {
    std::vector<TextScore> texts;
    std::vector<WordInfo> infos;
    std::u16string text;
    std::vector<float> charScores;
    std::vector<bool> flags(steps);
    for (int64_t b = 0; b < batch; ++b) {
        text.clear();
        charScores.clear();
        std::fill(flags.begin(), flags.end(), false);
        int64_t last = -1;
        for (int64_t t = 0; t < steps; ++t) {
            const int64_t idx = static_cast<int32_t>(indices[b * steps + t]);
            if (idx != 0 && idx != last) {
                if (idx < 0 || idx >= static_cast<int64_t>(m_characters.size()))
                    throw ModelError("The recognition model emitted class " + std::to_string(idx) +
                                     ", outside its character list of " + std::to_string(m_characters.size()) + ".");
                flags[t] = true;
                text += m_characters[idx];
                charScores.push_back(static_cast<float>(RoundHalfToEven(probabilities[b * steps + t], 5)));
            }
            // Blanks are remembered too, which is what lets a letter repeat: classes 3 3 0 3 emit
            // at steps 0 and 3, while 3 3 3 emits once.
            last = idx;
        }
        const bool rtl = UnicodeHelper::IsRtlText(text);
        float score = 0;
        if (!charScores.empty()) {
            const float mean = std::accumulate(charScores.begin(), charScores.end(), 0.0f) / charScores.size();
            score = static_cast<float>(RoundHalfToEven(mean, 5));
        }
        texts.emplace_back(rtl ? UnicodeHelper::ReverseTextElements(text) : text, score);
        if (!wordData) continue;
        WordInfo info = GetWordInfo(text, flags);
        if (rtl) ReverseWords(info);
        const float ratio = ratios ? (*ratios)[b] : 1.0f;
        // The steps span maxRatio, so a narrower item fills only its share of them: ratio 5 of 10
        // with 80 steps gives 40 columns.
        info.ContentColumns = ratio * static_cast<float>(steps) / maxRatio;
        info.CharScores = charScores;
        infos.push_back(std::move(info));
    }
    return {std::move(texts), std::move(infos)};
}

WordInfo CTCLabelDecoder::GetWordInfo(std::u16string_view text, const std::vector<bool>& stepFlags) {
    WordInfo info;
    if (text.empty()) return info;
    const size_t n = text.size();
    // Character k sits at the k-th emitting step. A character list entry of several code units adds
    // characters without steps (they keep 0); an entry of none would add steps without characters,
    // which are ignored.
    std::vector<int32_t> positions(n, 0);
    for (size_t t = 0, k = 0; t < stepFlags.size() && k < n; ++t)
        if (stepFlags[t]) positions[k++] = static_cast<int32_t>(t);

    int limit = 8;
    if (n >= 2) {
        std::vector<int32_t> diffs;
        for (size_t k = 1; k < n; ++k) diffs.push_back(positions[k] - positions[k - 1]);
        std::sort(diffs.begin(), diffs.end());
        // Takes the upper median of the sorted step differences. Differences 2, 4 and 12 give 4 ×
        // 2.5 = 10, so the jump of 12 starts a new word. The clamp keeps very dense or very sparse
        // text from giving an extreme limit.
        limit = std::clamp(ToInt32(diffs[diffs.size() / 2] * 2.5), 5, 20);
    }

    std::vector<std::u16string> chars;
    std::vector<int32_t> columns;
    WordType type = WordType::EnNum;
    // Stores the word with the type it was started with, so it has to run before type is changed.
    // Without an open word it does nothing, so runs of white space add no empty words. The clear
    // calls put the moved-from vectors back into a known empty state.
    auto close = [&] {
        if (chars.empty()) return;
        info.WordChars.push_back(std::move(chars));
        info.WordColumns.push_back(std::move(columns));
        info.WordTypes.push_back(type);
        chars.clear();
        columns.clear();
    };
    for (size_t k = 0; k < n; ++k) {
        const char16_t c = text[k];
        if (UnicodeHelper::IsWhiteSpace(c)) {
            close();
            continue;
        }
        const WordType charType = TypeOf(c);
        // Measured from the previous character even if that was white space; no word is open then,
        // so the gap has no effect.
        const int32_t gap = k == 0 ? 0 : positions[k] - positions[k - 1];
        if (!chars.empty() && (charType != type || gap > limit)) close();
        if (chars.empty()) type = charType;
        chars.emplace_back(1, c);
        columns.push_back(positions[k]);
    }
    close();
    return info;
}

}  // namespace Glyphrake
