/*
 * Walks the morphemes from left to right, growing each word for as long as the next morpheme
 * touches the last one and its tag may attach to it. Build then takes the surface from the text,
 * splits the morphemes at the first particle or ending, derives lookup candidates from the stem
 * before it and grammar features from the rest. Tags drive the grouping, while forms decide the
 * features. Morphemes must arrive in text order with offsets into the same text.
 */
#include "Core/Segmentation/Korean/KoreanWordChunker.h"

#include <algorithm>

namespace Lexiwand::Core::Segmentation::Korean {

using OCR::Models::GrammarFeature;

namespace {
bool StartsWith(const KiwiMorpheme& morpheme, QStringView prefix) { return morpheme.Tag.startsWith(prefix); }

bool StartsWithJ(const KiwiMorpheme& m) { return StartsWith(m, u"J"); }
bool StartsWithE(const KiwiMorpheme& m) { return StartsWith(m, u"E"); }

// Joins base forms, not the written text, so the result can differ from the word's surface where
// the spelling contracts.
QString JoinForms(std::vector<KiwiMorpheme>::const_iterator begin, std::vector<KiwiMorpheme>::const_iterator end) {
    QString joined;
    for (auto it = begin; it != end; ++it) joined += it->Form;
    return joined;
}

void AddOnce(std::vector<GrammarFeature>& grammar, GrammarFeature feature) {
    if (std::find(grammar.begin(), grammar.end(), feature) == grammar.end()) grammar.push_back(feature);
}

bool FormIsAnyOf(const KiwiMorpheme& m, std::initializer_list<QStringView> forms) {
    return std::any_of(forms.begin(), forms.end(), [&](QStringView form) { return m.Form == form; });
}

bool FormEndsWithAny(const KiwiMorpheme& m, std::initializer_list<QStringView> endings) {
    return std::any_of(endings.begin(), endings.end(), [&](QStringView ending) { return m.Form.endsWith(ending); });
}
}  // namespace

// A bare prefix test would be too wide: "VV" must match "VV" and "VV-R" but not a longer tag such
// as "VVX". The index is in range because a tag that starts with `tag` and differs in size is
// longer.
bool KoreanWordChunker::Is(const KiwiMorpheme& morpheme, QStringView tag) {
    const QString& actual = morpheme.Tag;
    if (!actual.startsWith(tag)) return false;
    return actual.size() == tag.size() || actual[tag.size()] == u'-';
}

bool KoreanWordChunker::IsAny(const KiwiMorpheme& morpheme, std::initializer_list<QStringView> tags) {
    return std::any_of(tags.begin(), tags.end(), [&](QStringView tag) { return Is(morpheme, tag); });
}

bool KoreanWordChunker::IsSymbol(const KiwiMorpheme& m) { return StartsWith(m, u"S") && !IsAny(m, {u"SL", u"SH", u"SN"}); }

// A noun suffix (XSN) counts as a function word only by its own tag; Chunk asks this of a word's
// first morpheme, so it matters when no noun precedes the suffix.
bool KoreanWordChunker::IsFunction(const KiwiMorpheme& m) { return StartsWithJ(m) || StartsWithE(m) || Is(m, u"XSN"); }

bool KoreanWordChunker::IsNounLike(const KiwiMorpheme& m) { return StartsWith(m, u"N") || Is(m, u"XR"); }

bool KoreanWordChunker::IsVerbLike(const KiwiMorpheme& m) { return StartsWith(m, u"V") || IsAny(m, {u"XSV", u"XSA"}); }

// Looks at tags, and for VV and VA at positions too; for the other tags the caller must already
// have ruled out a gap. The first matching branch for `next` decides, and an unlisted tag such as
// a second noun starts a new word.
bool KoreanWordChunker::Attaches(const KiwiMorpheme& next, const KiwiMorpheme& previous) {
    const KiwiMorpheme& p = previous;
    if (StartsWithJ(next) || Is(next, u"XSN")) return IsNounLike(p) || IsAny(p, {u"XSN", u"ETN", u"SL", u"SN", u"SH"});
    // Endings chain, so 가 (VV) + 았 (EP) + 어요 (EF) becomes one word: the first joins the verb and
    // the second joins the ending before it.
    if (StartsWithE(next)) return IsVerbLike(p) || StartsWithE(p) || Is(p, u"XSM");
    if (IsAny(next, {u"XSV", u"XSA", u"VCP", u"VCN", u"XSM"}))
        return IsNounLike(p) || IsAny(p, {u"XSN", u"XR", u"SL", u"SN", u"SH", u"ETN", u"MAG"});
    // A dependent noun joins only a number, as the counter in 3 (SN) + 개 (NNB).
    if (Is(next, u"NNB")) return IsAny(p, {u"SN", u"NR"});
    // Stricter than Chunk's gap test, which also lets overlapping morphemes through: here the verb
    // must start exactly where the noun or adverb ends.
    if (StartsWith(next, u"VV") || StartsWith(next, u"VA"))
        return next.Position == p.End() && (IsNounLike(p) || Is(p, u"MAG"));
    if (Is(next, u"VX")) return StartsWith(p, u"EC");
    return false;
}

std::vector<KoreanWord> KoreanWordChunker::Chunk(const QString& text, const Morphemes& m) {
    std::vector<KoreanWord> words;
    const int n = static_cast<int>(m.size());
    // The next morpheme exists and starts no later than the end of m[j] (no gap).
    const auto touchesNext = [&](int j) { return j + 1 < n && m[j + 1].Position <= m[j].End(); };
    // Each round consumes at least morpheme i, so the loop ends and every morpheme lands in
    // exactly one word.
    for (int i = 0; i < n;) {
        if (IsSymbol(m[i])) {
            words.push_back(Build(text, m, i, i, KoreanWordKind::Symbol));
            ++i;
            continue;
        }
        int j = i;
        while (Is(m[j], u"XPN") && touchesNext(j)) ++j;  // a prefix takes whatever follows it
        while (touchesNext(j) && Attaches(m[j + 1], m[j])) ++j;
        // Judged by the first morpheme alone, so a prefix followed by a number still gives
        // Content.
        const KoreanWordKind kind = IsFunction(m[i])                        ? KoreanWordKind::Function
                                    : IsAny(m[i], {u"SN", u"NR"})            ? KoreanWordKind::Number
                                                                            : KoreanWordKind::Content;
        words.push_back(Build(text, m, i, j, kind));
        i = j + 1;
    }
    return words;
}

KoreanWord KoreanWordChunker::Build(const QString& text, const Morphemes& morphemes, int first, int last, KoreanWordKind kind) {
    KoreanWord word;
    word.Kind = kind;
    word.Morphemes.assign(morphemes.begin() + first, morphemes.begin() + last + 1);
    word.Begin = morphemes[first].Position;
    // The maximum over all morphemes, not the end of the last one, because contracted morphemes
    // can share characters: 갔 yields 가 and 았 over the same syllable.
    for (const KiwiMorpheme& m : word.Morphemes) word.End = std::max(word.End, m.End());
    word.Surface = text.mid(word.Begin, word.End - word.Begin);
    // Function words and symbols are looked up as written and carry no grammar. Leaving here also
    // guarantees a non-empty stem below, since a word starting with a particle or ending never
    // gets that far.
    if (kind == KoreanWordKind::Function || kind == KoreanWordKind::Symbol) {
        word.DictionaryForm = word.Surface;
        word.LookupCandidates = {word.Surface};
        return word;
    }

    const auto stemEnd = std::find_if(word.Morphemes.begin(), word.Morphemes.end(),
                                      [](const KiwiMorpheme& m) { return StartsWithJ(m) || StartsWithE(m); });
    const Morphemes stem(word.Morphemes.begin(), stemEnd);
    word.LookupCandidates = Candidates(stem, word.Grammar);
    // Empty base forms would give an empty lookup, so the written text takes their place; front()
    // is valid because Candidates returns at least one entry.
    if (word.LookupCandidates.front().isEmpty()) word.LookupCandidates = {word.Surface};
    for (auto it = stemEnd; it != word.Morphemes.end(); ++it) {
        if (const auto feature = FeatureOf(*it)) AddOnce(word.Grammar, *feature);
    }
    // Progressive needs two neighbours, 고 followed by the auxiliary 있, which FeatureOf cannot see
    // from one morpheme. Starting at 1 keeps k - 1 in range.
    for (size_t k = 1; k < word.Morphemes.size(); ++k) {
        const KiwiMorpheme& m = word.Morphemes[k];
        if (Is(m, u"VX") && m.Form == u"있" && word.Morphemes[k - 1].Form == u"고") AddOnce(word.Grammar, GrammarFeature::Progressive);
    }
    word.DictionaryForm = word.LookupCandidates.front();
    return word;
}

// Three outcomes: 학생 + 들 (XSN) gives 학생들, then 학생; 학생 + 이 (VCP) gives 학생 and the Copula feature;
// 공부 + 하 (XSV) gives 공부하다, then 공부. The stem must not be empty.
QStringList KoreanWordChunker::Candidates(const Morphemes& stem, std::vector<GrammarFeature>& grammar) {
    const auto verb = std::find_if(stem.begin(), stem.end(), IsVerbLike);
    if (verb == stem.end()) {
        QStringList candidates{JoinForms(stem.begin(), stem.end())};
        if (stem.size() > 1 && Is(stem.back(), u"XSN")) candidates << JoinForms(stem.begin(), stem.end() - 1);
        return candidates;
    }
    const bool hasPrefix = verb != stem.begin();
    // Without anything before it the copula has no noun to return, so it falls through and gets 다
    // like any other verb.
    if (hasPrefix && IsAny(*verb, {u"VCP", u"VCN"})) {
        AddOnce(grammar, GrammarFeature::Copula);
        return {JoinForms(stem.begin(), verb)};
    }
    QStringList candidates{JoinForms(stem.begin(), verb + 1) + QStringLiteral("다")};
    if (hasPrefix) candidates << JoinForms(stem.begin(), verb);
    return candidates;
}

std::optional<GrammarFeature> KoreanWordChunker::FeatureOf(const KiwiMorpheme& m) {
    if (Is(m, u"EP")) {
        if (FormIsAnyOf(m, {u"었", u"았", u"였"})) return GrammarFeature::Past;
        if (FormIsAnyOf(m, {u"시", u"으시"})) return GrammarFeature::Honorific;
        if (m.Form == u"겠") return GrammarFeature::Volitional;
    }
    if (Is(m, u"EF")) {
        // Must precede the Polite test: 세요 also ends in 요 and would otherwise be classed as
        // Polite.
        if (FormEndsWithAny(m, {u"세요", u"십시오"})) return GrammarFeature::Request;
        if (FormEndsWithAny(m, {u"요", u"니다", u"니까"})) return GrammarFeature::Polite;
    }
    if (Is(m, u"VX") && FormIsAnyOf(m, {u"않", u"못"})) return GrammarFeature::Negative;
    if (Is(m, u"EC") && FormIsAnyOf(m, {u"면", u"으면"})) return GrammarFeature::Conditional;
    return std::nullopt;
}

}  // namespace Lexiwand::Core::Segmentation::Korean
