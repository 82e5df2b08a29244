/*
 * Turns a source string into an InputText: normalized code points, the source position each came
 * from, and per-position tables for the lattice. Build decodes the text, rewrites and normalizes
 * it, collapses long-vowel marks, drops bracketed readings and then fills the tables. The middle
 * steps work on Emitted, whose CodePoints and Sources must stay the same length and in step. The
 * constructor prepares the rewrite rules and lookup tables that the later steps only read.
 */
#include "Core/Segmentation/Japanese/Sudachi/SudachiNormalizer.h"

#include "Helpers/Utf8Append.h"
#include "Platform/Exceptions.h"

#include <QRegularExpression>
#include <algorithm>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace Lexiwand::Core::Segmentation::Japanese::Sudachi {

namespace {
constexpr int32_t kReplacementCharacter = 0xFFFD;
constexpr int32_t kProlongedSoundMark = 0x30FC;

// The instance belongs to ICU and is not deleted. If the initializer throws, the static stays
// uninitialized and the next call tries again.
const icu::Normalizer2& Nfkc() {
    static const icu::Normalizer2* nfkc = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* instance = icu::Normalizer2::getNFKCInstance(status);
        if (U_FAILURE(status)) throw Platform::NotSupported(QStringLiteral("Unicode NFKC normalization is unavailable."));
        return instance;
    }();
    return *nfkc;
}

// BMP code points that lower case and NFKC leave as they are (most Japanese text), computed once.
const std::vector<bool>& UnchangedByLowerAndNfkc() {
    static const std::vector<bool> unchanged = [] {
        std::vector<bool> table(0x10000);
        icu::UnicodeString decomposition;
        for (int32_t c = 0; c < 0x10000; ++c)
            table[c] = u_tolower(c) == c && !Nfkc().getDecomposition(c, decomposition);
        return table;
    }();
    return unchanged;
}

bool IsProlongedSoundMark(int32_t c) {
    return c == 0x30FC || c == 0x002D || c == 0x2053 || c == 0x301C || c == 0x3030;
}
// Normalization turns the full-width form into the ASCII one, but a code point that the rewrite
// definition exempts keeps its width, so both are accepted.
bool IsOpeningBracket(int32_t c) { return c == 0x0028 || c == 0xFF08; }
bool IsClosingBracket(int32_t c) { return c == 0x0029 || c == 0xFF09; }

void AppendUtf8(std::string& out, int32_t c) { Helpers::AppendUtf8(out, static_cast<char32_t>(c)); }
}  // namespace

SudachiNormalizer::SudachiNormalizer(CharacterCategory categories, const QString& rewriteDef)
    : m_categories(std::move(categories)) {
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    for (QStringView rawLine : QStringView(rewriteDef).split(u'\n')) {
        const QString line = rawLine.trimmed().toString();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList fields = line.split(whiteSpace, Qt::SkipEmptyParts);
        // A line with one field exempts that character from NFKC, though not from lower case. With
        // two or more, the first is replaced by the second and the rest are ignored.
        if (fields.size() == 1) {
            m_ignoreNormalize.insert(ToRunes(fields[0]).front());
        } else {
            Replacement replacement{ToRunes(fields[0]), ToRunes(fields[1])};
            m_replacements[replacement.Key.front()].push_back(std::move(replacement));
        }
    }
    // Flags the BMP code points that begin at least one key, so Rewrite can pass over the map for
    // all others.
    m_replacedBmp.assign(0x10000, false);
    for (auto& [first, list] : m_replacements) {
        if (first < 0x10000) m_replacedBmp[first] = true;
        // Longest key first, so that the first match in Rewrite is the longest. The stable sort
        // keeps file order among equal lengths, which lets the earlier of two duplicate keys win.
        std::stable_sort(list.begin(), list.end(),
                         [](const Replacement& a, const Replacement& b) { return a.Key.size() > b.Key.size(); });
    }
    // Full-width letters and punctuation, capitals, ideographic spaces: frequent in Japanese text,
    // each a trip through ICU otherwise.
    const std::vector<bool>& unchanged = UnchangedByLowerAndNfkc();
    // -1 means no single-code-point result is stored. This table must be built after the
    // exemptions are read, because LowerAndNfkcByIcu consults them.
    m_singleBmp.assign(0x10000, -1);
    Emitted one;
    for (int32_t c = 0; c < 0x10000; ++c) {
        if (unchanged[c] || QChar::isSurrogate(char32_t(c))) continue;
        one.CodePoints.clear();
        one.Sources.clear();
        LowerAndNfkcByIcu(c, 0, one);
        // Ａ (U+FF21) is lowered and normalized to a, so 0x61 is stored. A character that expands
        // to several keeps -1, since its parts need different source positions.
        if (one.CodePoints.size() == 1) m_singleBmp[c] = one.CodePoints.front();
    }
}

std::vector<int32_t> SudachiNormalizer::ToRunes(QStringView text) { return DecodeRunes(text, nullptr); }

// With `offsets`, also records the UTF-16 index where each code point starts, plus the text's
// length as an end. a𠮷b has four units and three code points, and gives 0, 1, 3, 4. An unpaired
// surrogate becomes U+FFFD.
std::vector<int32_t> SudachiNormalizer::DecodeRunes(QStringView text, std::vector<int32_t>* offsets) {
    std::vector<int32_t> runes;
    runes.reserve(text.size());
    if (offsets) offsets->reserve(text.size() + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (offsets) offsets->push_back(static_cast<int32_t>(i));
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            runes.push_back(static_cast<int32_t>(QChar::surrogateToUcs4(unit, text[i + 1].unicode())));
            ++i;
        } else {
            runes.push_back(QChar::isSurrogate(unit) ? kReplacementCharacter : unit);
        }
    }
    if (offsets) offsets->push_back(static_cast<int32_t>(text.size()));
    return runes;
}

InputText SudachiNormalizer::Build(const QString& text) const {
    InputText input;
    input.SourceText = text;
    const std::vector<int32_t> source = DecodeRunes(text, &input.SourceOffsets);

    Emitted emitted;
    emitted.CodePoints.reserve(source.size());
    emitted.Sources.reserve(source.size() + 1);
    Rewrite(source, emitted);
    CollapseProlongedSoundMarks(emitted);
    DropYomigana(emitted);
    // The end position goes in only now, because the two steps before cut Sources to the length of
    // CodePoints.
    emitted.Sources.push_back(static_cast<int32_t>(source.size()));
    input.CodePoints = std::move(emitted.CodePoints);
    input.ToSource = std::move(emitted.Sources);
    FillPositions(input);
    return input;
}

// Keys are compared with the source as written, before lower case and NFKC, and a replacement's
// value goes out unchanged.
void SudachiNormalizer::Rewrite(const std::vector<int32_t>& source, Emitted& out) const {
    const size_t n = source.size();
    for (size_t i = 0; i < n;) {
        const int32_t c = source[i];
        const Replacement* match = nullptr;
        if (c < 0x10000 && !m_replacedBmp[c]) {
            LowerAndNfkc(c, static_cast<int32_t>(i), out);
            ++i;
            continue;
        }
        if (const auto list = m_replacements.find(c); list != m_replacements.end()) {
            for (const Replacement& candidate : list->second) {
                const size_t length = candidate.Key.size();
                // The length test comes first, so a key longer than the remaining text is not
                // compared past its end.
                if (length <= n - i && std::equal(candidate.Key.begin(), candidate.Key.end(), source.begin() + i)) {
                    match = &candidate;
                    break;
                }
            }
        }
        if (!match) {
            LowerAndNfkc(c, static_cast<int32_t>(i), out);
            ++i;
            continue;
        }
        const auto after = static_cast<int32_t>(i + match->Key.size());
        // The first code point maps to the key's start and the rest to the position after the key.
        // A key of three at 5 with a value of two gives sources 5 and 8, so the first one spans
        // the whole key.
        for (size_t k = 0; k < match->Value.size(); ++k) out.Append(match->Value[k], k == 0 ? static_cast<int32_t>(i) : after);
        i += match->Key.size();
    }
}

void SudachiNormalizer::LowerAndNfkc(int32_t c, int32_t index, Emitted& out) const {
    static const std::vector<bool>& unchanged = UnchangedByLowerAndNfkc();
    if (c < 0x10000) {
        if (unchanged[c]) {
            out.Append(c, index);
            return;
        }
        // A negative entry here is a character with several results, which goes on to ICU.
        if (m_singleBmp[c] >= 0) {
            out.Append(m_singleBmp[c], index);
            return;
        }
    }
    LowerAndNfkcByIcu(c, index, out);
}

void SudachiNormalizer::LowerAndNfkcByIcu(int32_t c, int32_t index, Emitted& out) const {
    const int32_t lower = u_tolower(c);
    icu::UnicodeString decomposition;
    // The exemption is looked up by the original character, not the lowered one; either way the
    // lowered one is what goes out.
    if (m_ignoreNormalize.count(c) || !Nfkc().getDecomposition(lower, decomposition)) {
        out.Append(lower, index);
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = Nfkc().normalize(icu::UnicodeString(lower), status);
    if (U_FAILURE(status) || normalized.isEmpty()) {
        out.Append(lower, index);
        return;
    }
    // Counts code points, not UTF-16 units. ㍻ becomes 平成 with sources index and index + 1, so 平
    // covers the whole source character and 成 an empty stretch.
    int32_t k = 0;
    for (int32_t at = 0; at < normalized.length(); at = normalized.moveIndex32(at, 1), ++k)
        out.Append(normalized.char32At(at), k == 0 ? index : index + 1);
}

void SudachiNormalizer::CollapseProlongedSoundMarks(Emitted& text) {
    auto& cps = text.CodePoints;
    auto& sources = text.Sources;
    size_t write = 0;
    for (size_t read = 0; read < cps.size();) {
        size_t end = read + 1;
        if (IsProlongedSoundMark(cps[read])) {
            while (end < cps.size() && IsProlongedSoundMark(cps[end])) ++end;
        }
        // A run of two or more marks becomes one U+30FC; anything else is kept.
        cps[write] = end - read >= 2 ? kProlongedSoundMark : cps[read];
        // The mark takes the source of the run's first one. In ラーーメン it maps to 1 and メ to 3, so
        // it still covers both marks.
        sources[write] = sources[read];
        ++write;
        read = end;
    }
    cps.resize(write);
    sources.resize(write);
}

// Removes a bracketed reading of one to four kana after a kanji. In 徳島(とくしま)県 the sources left are
// 0, 1 and 8, so 島 covers the dropped part.
void SudachiNormalizer::DropYomigana(Emitted& text) const {
    auto& cps = text.CodePoints;
    auto& sources = text.Sources;
    const size_t n = cps.size();
    size_t write = 0;
    for (size_t read = 0; read < n;) {
        // Looks at the last code point kept, not the last one read, so a second bracket right
        // after a dropped reading is still judged by the kanji.
        if (IsOpeningBracket(cps[read]) && write > 0 &&
            (m_categories.GetCategoryTypes(cps[write - 1]) & Categories::Kanji)) {
            size_t end = read + 1;
            while (end < n && end - (read + 1) < 4 &&
                   (m_categories.GetCategoryTypes(cps[end]) & (Categories::Hiragana | Categories::Katakana)))
                ++end;
            // Needs at least one kana and a closing bracket directly behind. With five kana the
            // scan stops at the fifth, which is no bracket, and the text stays.
            if (end > read + 1 && end < n && IsClosingBracket(cps[end])) {
                read = end + 1;
                continue;
            }
        }
        cps[write] = cps[read];
        sources[write] = sources[read];
        ++write;
        ++read;
    }
    cps.resize(write);
    sources.resize(write);
}

void SudachiNormalizer::FillPositions(InputText& input) const {
    const auto n = static_cast<size_t>(input.Size());
    input.Bytes.reserve(n * 3);
    input.ByteOffsets.reserve(n + 1);
    input.ByteToIndex.reserve(n * 3 + 1);
    input.Categories.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t before = input.Bytes.size();
        input.ByteOffsets.push_back(static_cast<int32_t>(before));
        AppendUtf8(input.Bytes, input.CodePoints[i]);
        for (size_t byte = before; byte < input.Bytes.size(); ++byte) input.ByteToIndex.push_back(static_cast<int32_t>(i));
        input.Categories[i] = m_categories.GetCategoryTypes(input.CodePoints[i]);
    }
    // End entries, so that a range ending at the text's end can be converted as well. For aあ,
    // ByteOffsets is 0, 1, 4 and ByteToIndex is 0, 1, 1, 1, 2.
    input.ByteOffsets.push_back(static_cast<int32_t>(input.Bytes.size()));
    input.ByteToIndex.push_back(static_cast<int32_t>(n));

    input.CanBegin.resize(n);
    bool allowed = true;
    CategoryType previous = 0;
    for (size_t i = 0; i < n; ++i) {
        const CategoryType types = input.Categories[i];
        bool canBegin = true;
        // A NoOovBow2 code point bars itself and the next one. The bar is lifted here without
        // looking at that next one's own categories, so the third is judged afresh.
        if (!allowed) {
            canBegin = false;
            allowed = true;
        } else if (types & Categories::NoOovBow2) {
            canBegin = false;
            allowed = false;
        } else if (types & Categories::NoOovBow) {
            canBegin = false;
        } else if (types & (Categories::Alpha | Categories::Greek | Categories::Cyrillic)) {
            // Within a stretch of letters that share a category, only the first may begin a word:
            // in abc, just a.
            canBegin = (types & previous) == 0;
        }
        input.CanBegin[i] = canBegin;
        previous = types;
    }

    input.Continuity.resize(n);
    // Must come before n - 1 is used, which would wrap round for empty text.
    if (n == 0) return;
    input.Continuity[n - 1] = 1;
    CategoryType running = input.Categories[n - 1];
    // Counts from the right how many code points share a category. `running` is the intersection
    // so far; when it becomes empty, a new stretch starts with this code point. Categories {A},
    // {A,B}, {B} give 1, 2, 1: the middle one has already been narrowed to B.
    for (size_t i = n - 1; i-- > 0;) {
        running &= input.Categories[i];
        if (running) {
            input.Continuity[i] = input.Continuity[i + 1] + 1;
        } else {
            input.Continuity[i] = 1;
            running = input.Categories[i];
        }
    }
}

}  // namespace Lexiwand::Core::Segmentation::Japanese::Sudachi
