/*
 * Walks the morphemes once from left to right, growing a word from each start until the next
 * morpheme no longer attaches, then describing it and moving its morphemes in. Part-of-speech
 * levels decide both where a word ends and which grammar features its endings add, so Attaches and
 * FeatureOf test much the same categories and should change together. Describe sets offsets,
 * surface and reading first, because FillContent builds the candidates and the dictionary form's
 * reading from them. The features are gathered in text order, and the obligation pattern is folded
 * only once the list is complete.
 */
#include "Core/Segmentation/Japanese/JapaneseWordChunker.h"

#include "Core/Segmentation/Japanese/JapaneseNumberReading.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace Lexiwand::Core::Segmentation::Japanese {

using Sudachi::Morpheme;
using namespace Qt::Literals::StringLiterals;
using Feature = OCR::Models::GrammarFeature;

namespace {
// One kana is enough. The ranges are hiragana, katakana, the small katakana extensions and
// half-width katakana, so a mixed text passes while Latin letters, digits and kanji alone do not.
bool HasKana(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3041 && u <= 0x309F) || (u >= 0x30A0 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) ||
            (u >= 0xFF66 && u <= 0xFF9F))
            return true;
    }
    return false;
}
}  // namespace

namespace {
// Levels count from 1, as the part-of-speech columns do: level 1 is the main class at index 0,
// level 6 the conjugation form at index 5.
const QString& Level(const Morpheme& m, int level) { return m.Pos.at(level - 1); }

// QString's == without a call into the library: the part-of-speech tests below compare short
// strings several times for every word.
inline bool Same(const QString& text, const QString& other) {
    // The sizes are compared first, so memcmp never reads past the shorter string.
    return text.size() == other.size() &&
           std::memcmp(text.constData(), other.constData(), size_t(text.size()) * sizeof(QChar)) == 0;
}

// QString::startsWith without its general (ordering) comparison: these run for nearly every word.
bool StartsWith(const QString& text, QStringView prefix) {
    // The size test has to come first, since first(n) requires n to be no more than the length.
    return text.size() >= prefix.size() && QStringView(text).first(prefix.size()) == prefix;
}

bool IsAny(const QString& value, std::initializer_list<QString> options) {
    return std::any_of(options.begin(), options.end(), [&](const QString& option) { return Same(value, option); });
}

bool IsSymbol(const Morpheme& m) { return IsAny(Level(m, 1), {u"補助記号"_s, u"空白"_s, u"記号"_s}); }

// Level 3 marks nouns that する turns into verbs, such as 勉強.
bool IsSuruNoun(const Morpheme& m) {
    return Same(Level(m, 1), u"名詞"_s) && IsAny(Level(m, 3), {u"サ変可能"_s, u"サ変形状詞可能"_s});
}

// で and だり are the voiced forms after stems like 読ん. Other conjunctive particles, such as ながら,
// fail this test and therefore start a word of their own.
bool IsConjunctiveParticleSurface(const QString& surface) { return IsAny(surface, {u"て"_s, u"で"_s, u"ば"_s, u"たり"_s, u"だり"_s}); }

bool IsConjunctiveParticle(const Morpheme& m) {
    return Same(Level(m, 1), u"助詞"_s) && Same(Level(m, 2), u"接続助詞"_s) && IsConjunctiveParticleSurface(m.Surface);
}

// A prefix test, because level 6 can carry a subtype after the form's name, as in 連用形-一般.
bool IsContinuativeVerb(const Morpheme& m) { return Same(Level(m, 1), u"動詞"_s) && StartsWith(Level(m, 6), u"連用形"); }

bool IsNonIndependentVerb(const Morpheme& m) { return Same(Level(m, 1), u"動詞"_s) && Same(Level(m, 2), u"非自立可能"_s); }

bool IsCounter(const Morpheme& m) {
    return Same(Level(m, 1), u"接尾辞"_s) && Same(Level(m, 2), u"名詞的"_s) && Same(Level(m, 3), u"助数詞"_s);
}

// True when some morpheme in [i, j) can carry endings. It holds for 食べ, so た joins it, but not for
// 学生, so a following だ becomes a separate Function word.
bool IsInflecting(const std::vector<Morpheme>& morphemes, int i, int j) {
    for (int k = i; k < j; ++k) {
        const QString& first = Level(morphemes[k], 1);
        if (IsAny(first, {u"動詞"_s, u"形容詞"_s, u"形状詞"_s, u"助動詞"_s})) return true;
        if (Same(first, u"接尾辞"_s) && IsAny(Level(morphemes[k], 2), {u"動詞的"_s, u"形容詞的"_s})) return true;
    }
    return false;
}

// JapaneseWord::ToHiragana(text), taking `known` when `text` is `knownSource`, the text `known` was
// made from: a word's reading and its dictionary form's reading are mostly one string.
QString HiraganaLike(const QString& text, const QString& knownSource, const QString& known) {
    // A null source means there is no shared reading. Without that check an empty `text` would
    // compare equal to it and wrongly receive `known`.
    return !knownSource.isNull() && text == knownSource ? known : JapaneseWord::ToHiragana(text);
}

// The earliest position wins, which keeps the list best first when a later, weaker rule yields the
// same text.
void AddCandidate(QStringList& candidates, const QString& candidate) {
    if (!candidates.contains(candidate)) candidates.push_back(candidate);
}

// The first match wins and the conjugation form is only the fallback. So なけれ is Negative although
// its form is 仮定形; the Conditional comes from the ば after it.
std::optional<Feature> FeatureOfAuxiliary(const Morpheme& m) {
    const QString& type = Level(m, 5);
    const QString& d = m.DictionaryForm;
    if (Same(type, u"助動詞-タ"_s)) return Feature::Past;
    if (IsAny(type, {u"助動詞-ナイ"_s, u"助動詞-ヌ"_s, u"助動詞-マイ"_s})) return Feature::Negative;
    if (Same(type, u"助動詞-マス"_s)) return Feature::Polite;
    if (Same(type, u"助動詞-レル"_s) || IsAny(d, {u"れる"_s, u"られる"_s})) return Feature::PassiveOrPotential;
    if (IsAny(d, {u"せる"_s, u"させる"_s})) return Feature::Causative;
    if (Same(type, u"助動詞-タイ"_s)) return Feature::Desire;
    if (IsAny(type, {u"助動詞-ダ"_s, u"助動詞-デス"_s})) return Feature::Copula;
    if (Same(type, u"助動詞-ラシイ"_s)) return Feature::Seeming;
    if (IsAny(d, {u"う"_s, u"よう"_s})) return Feature::Volitional;
    if (Same(type, u"助動詞-ベシ"_s)) return Feature::Obligation;
    return JapaneseWordChunker::FeatureOfForm(Level(m, 6));
}

// Keyed on the dictionary form, so every conjugation of a helper verb gives the same feature.
// `previous` matters for する alone, which counts as Suru only directly after a noun that takes it.
std::optional<Feature> FeatureOfNonIndependentVerb(const Morpheme& m, const Morpheme& previous) {
    const QString& d = m.DictionaryForm;
    if (IsAny(d, {u"いる"_s, u"おる"_s, u"居る"_s})) return Feature::Progressive;
    if (Same(d, u"しまう"_s)) return Feature::Completion;
    if (IsAny(d, {u"おく"_s, u"置く"_s})) return Feature::InAdvance;
    if (IsAny(d, {u"みる"_s, u"見る"_s})) return Feature::Trying;
    if (IsAny(d, {u"くる"_s, u"来る"_s})) return Feature::Coming;
    if (IsAny(d, {u"いく"_s, u"ゆく"_s, u"行く"_s})) return Feature::Going;
    if (IsAny(d, {u"あげる"_s, u"やる"_s, u"さしあげる"_s})) return Feature::Giving;
    // The imperative, as in 食べてくれ, asks for something; other forms of くれる tell of a favour.
    if (Same(d, u"くれる"_s)) return StartsWith(Level(m, 6), u"命令形") ? Feature::Request : Feature::Giving;
    if (IsAny(d, {u"もらう"_s, u"いただく"_s})) return Feature::Receiving;
    if (Same(d, u"くださる"_s)) return Feature::Request;
    if (Same(d, u"なる"_s)) return Feature::Becoming;
    if (Same(d, u"ある"_s)) return Feature::ResultantState;
    if (IsAny(d, {u"する"_s, u"為る"_s}) && IsSuruNoun(previous)) return Feature::Suru;
    return JapaneseWordChunker::FeatureOfForm(Level(m, 6));
}

// Plural and honorific suffixes are recognised by their dictionary form before the counter class
// is tried; other suffixes attach without adding a feature.
std::optional<Feature> FeatureOfNounSuffix(const Morpheme& m) {
    const QString& d = m.DictionaryForm;
    if (IsAny(d, {u"ら"_s, u"等"_s, u"達"_s, u"たち"_s, u"ども"_s})) return Feature::Plural;
    if (IsAny(d, {u"君"_s, u"様"_s, u"氏"_s, u"くん"_s, u"さん"_s, u"さま"_s, u"ちゃん"_s})) return Feature::Honorific;
    if (Same(Level(m, 3), u"助数詞"_s)) return Feature::Counter;
    return std::nullopt;
}
}  // namespace

std::vector<JapaneseWord> JapaneseWordChunker::Chunk(const QString& text, const Morphemes& morphemes) {
    // Works on a copy, so the caller's morphemes stay intact while the moving overload empties its
    // own vector.
    return Chunk(text, Morphemes(morphemes));
}

std::vector<JapaneseWord> JapaneseWordChunker::Chunk(const QString& text, Morphemes&& morphemes) {
    std::vector<JapaneseWord> words;
    const int n = static_cast<int>(morphemes.size());
    words.reserve(morphemes.size());
    // There is no increment here: j starts at i + 1 and only grows, so setting i to j always moves
    // forward and leaves no morpheme out.
    for (int i = 0; i < n;) {
        const Morpheme& m = morphemes[i];
        // `m` and `first` refer into `morphemes`, so they must not be read after this word's
        // morphemes have been moved out below.
        const QString& first = Level(m, 1);
        int j = i + 1;
        JapaneseWordKind kind = JapaneseWordKind::Content;
        if (IsSymbol(m)) {
            kind = JapaneseWordKind::Symbol;
        } else if (Same(first, u"助詞"_s)) {
            kind = JapaneseWordKind::Function;
        } else if (Same(first, u"助動詞"_s)) {
            while (j < n && Same(Level(morphemes[j], 1), u"助動詞"_s)) ++j;
            kind = JapaneseWordKind::Function;
        } else if (Same(first, u"名詞"_s) && Same(Level(m, 2), u"数詞"_s)) {
            // Only the morpheme right after the numeral can be its counter, and further suffixes
            // do not attach to a number.
            if (j < n && IsCounter(morphemes[j])) j = i + 2;
            kind = JapaneseWordKind::Number;
        } else {
            // A prefix takes the next morpheme without asking Attaches, which has no rule for a
            // prefix before a noun: お+茶 is one word. Before a symbol or a particle it stays alone.
            // The ordinary rules then extend the word from there.
            if (Same(first, u"接頭辞"_s) && j < n && !IsSymbol(morphemes[j]) && !Same(Level(morphemes[j], 1), u"助詞"_s)) ++j;
            while (j < n && Attaches(morphemes, i, j)) ++j;
        }
        // Every word spans text: a morpheme that covers none (one character normalised into several
        // words, e.g. ㍿ → 株式 会社) joins the word before it, and a word that still covers nothing takes
        // the next morpheme too.
        while (j < n && (morphemes[j].End <= morphemes[j - 1].End || morphemes[i].Begin >= morphemes[j - 1].End)) ++j;
        // Describe reads the morphemes in place, so it has to finish before the move below empties
        // them.
        JapaneseWord& word = words.emplace_back(Describe(text, morphemes, i, j, kind));
        // Later words never look back before their first morpheme, so these can move.
        word.Morphemes.assign(std::make_move_iterator(morphemes.begin() + i), std::make_move_iterator(morphemes.begin() + j));
        i = j;
    }
    return words;
}

// Needs i < j, as the morpheme before j is read. The tests go by the class of morpheme j, and a
// class without a rule, such as a plain noun, starts a new word.
bool JapaneseWordChunker::Attaches(const Morphemes& morphemes, int i, int j) {
    const Morpheme& m = morphemes[j];
    const Morpheme& p = morphemes[j - 1];
    const QString& first = Level(m, 1);
    const QString& second = Level(m, 2);
    const bool inflecting = IsInflecting(morphemes, i, j);
    if (Same(first, u"助動詞"_s)) return inflecting || Same(Level(p, 1), u"形状詞"_s);
    // ない joins 食べ+たく because an auxiliary comes before it. After て the same class does not join,
    // so ほしい in 食べてほしい is a word of its own.
    if (Same(first, u"形容詞"_s) && Same(second, u"非自立可能"_s))
        return inflecting && IsAny(Level(p, 1), {u"助動詞"_s, u"形容詞"_s, u"動詞"_s});
    if (Same(first, u"助詞"_s) && Same(second, u"接続助詞"_s)) return inflecting && IsConjunctiveParticleSurface(m.Surface);
    if (Same(first, u"動詞"_s) && Same(second, u"非自立可能"_s)) {
        // Covers three joins: after a particle (食べて+いる), after a continuative verb (食べ+始める), and
        // する after its noun (勉強+する). The particle case includes ば, which keeps なければ+なら together
        // for CollapseObligation.
        return IsConjunctiveParticle(p) || IsContinuativeVerb(p) || (IsSuruNoun(p) && Same(m.DictionaryForm, u"する"_s));
    }
    if (Same(first, u"接尾辞"_s)) {
        // Verbal and adjectival suffixes join whatever comes before them. A nominal one needs a
        // noun, a pronoun or another nominal suffix, so chains such as 学生+さん+たち hold together.
        if (!Same(second, u"名詞的"_s)) return true;
        const QString& previous = Level(p, 1);
        if (Same(previous, u"名詞"_s) || Same(previous, u"代名詞"_s)) return true;
        return Same(previous, u"接尾辞"_s) && Same(Level(p, 2), u"名詞的"_s);
    }
    // Stems such as そう in 食べそう need an inflecting word before them.
    if (Same(first, u"形状詞"_s) && Same(second, u"助動詞語幹"_s)) return inflecting;
    return false;
}

// Copies the morphemes, so the caller's vector stays usable, unlike the moving Chunk.
JapaneseWord JapaneseWordChunker::Build(const QString& text, const Morphemes& morphemes, int i, int j,
                                        JapaneseWordKind kind) {
    JapaneseWord word = Describe(text, morphemes, i, j, kind);
    word.Morphemes.assign(morphemes.begin() + i, morphemes.begin() + j);
    return word;
}

// The range must hold at least one morpheme. Each kind fills the candidates in its own branch, and
// DictionaryForm is then taken from the first of them.
JapaneseWord JapaneseWordChunker::Describe(const QString& text, const Morphemes& morphemes, int i, int j,
                                           JapaneseWordKind kind) {
    JapaneseWord word;
    const Morpheme& first = morphemes[i];
    word.Begin = first.Begin;
    word.End = morphemes[j - 1].End;
    // A morpheme's surface is its own source text.
    word.Surface = j == i + 1 ? first.Surface : text.mid(word.Begin, word.End - word.Begin);
    word.Kind = kind;
    // Room for the candidates a word can have, in one allocation.
    word.LookupCandidates.reserve(4);
    // A joined numeral reads as its value (999 → きゅうひゃくきゅうじゅうきゅう), not digit by digit.
    // 1.5万 joins to 15000, which is not how it is read: such a number gets no reading.
    const bool readable = kind == JapaneseWordKind::Number &&
                          (first.NormalizedForm.contains(u'.') || !(first.Surface.contains(u'.') || first.Surface.contains(u'．')));
    // The conditional yields a temporary string, and binding it to a const reference keeps it
    // alive until the method returns.
    const QString& digits = readable ? first.NormalizedForm : QString();
    const std::optional<QString> numberReading = readable ? JapaneseNumberReading(digits) : std::nullopt;
    QString readingSource;  // what word.Reading was made of, when one morpheme's reading
    if (kind == JapaneseWordKind::Number) {
        // A number is read as its value, and with its counter's sound change (1本 → いっぽん); one
        // the tables cannot read gets no reading rather than a digit-by-digit or a wrong one.
        std::optional<QString> reading =
            j == i + 1 ? numberReading : JapaneseCounterReading(digits, morphemes[i + 1].Surface);
        if (reading) {
            // Morphemes past the counter can only have come in through Chunk's rule for those that
            // cover no text; they add their own readings.
            for (int k = i + 2; k < j; ++k) *reading += morphemes[k].Reading;
            word.Reading = JapaneseWord::ToHiragana(std::move(*reading));
        }
    } else if (kind != JapaneseWordKind::Symbol) {
        QString reading = first.Reading;
        // Recorded for a single morpheme only: there word.Reading is the hiragana of exactly this
        // string, so an identical dictionary form reading can reuse it.
        if (j == i + 1) readingSource = reading;
        for (int k = i + 1; k < j; ++k) reading += morphemes[k].Reading;
        word.Reading = JapaneseWord::ToHiragana(std::move(reading));
    }
    if (kind == JapaneseWordKind::Content) {
        // Begin, Surface and Reading must already be set, as FillContent reads all three.
        FillContent(text, morphemes, i, j, readingSource, word);
    } else if (kind == JapaneseWordKind::Number && j - i == 2) {
        // The counter is the entry to look up: 三本 gives the candidates 本, 三本, with the reading of
        // 本 as the dictionary form's reading.
        const Morpheme& counter = morphemes[i + 1];
        word.LookupCandidates << counter.DictionaryForm;
        AddCandidate(word.LookupCandidates, word.Surface);
        word.DictionaryFormReading = JapaneseWord::ToHiragana(counter.DictionaryFormReading);
        word.Grammar = {Feature::Counter};
    } else {
        word.LookupCandidates << first.DictionaryForm;
        AddCandidate(word.LookupCandidates, word.Surface);
        if (kind != JapaneseWordKind::Symbol)
            word.DictionaryFormReading =
                numberReading                        ? *numberReading
                : kind == JapaneseWordKind::Number ? QString()
                                                     : HiraganaLike(first.DictionaryFormReading, readingSource, word.Reading);
        // Starts at the second morpheme, because each feature is judged against the morpheme
        // before it; the first one adds none here.
        for (int k = i + 1; k < j; ++k) AddFeature(word.Grammar, FeatureOf(morphemes[k], morphemes[k - 1]));
    }
    // Each branch above adds at least one candidate, so front() is valid.
    word.DictionaryForm = word.LookupCandidates.front();
    // A "reading" without kana (GAME → game) teaches nothing: no reading at all.
    if (!HasKana(word.Reading)) word.Reading.clear();
    if (!HasKana(word.DictionaryFormReading)) word.DictionaryFormReading.clear();
    return word;
}

// The head is the first morpheme after an optional prefix. 勉強+し+た gives the candidates 勉強する, 勉強,
// 勉強した and the features Suru, Past.
void JapaneseWordChunker::FillContent(const QString& text, const Morphemes& morphemes, int i, int j,
                                      const QString& readingSource, JapaneseWord& word) {
    // The length test leaves a lone prefix as its own head; otherwise h would point past the word.
    const bool prefixed = j - i > 1 && Same(Level(morphemes[i], 1), u"接頭辞"_s);
    const int h = prefixed ? i + 1 : i;
    const Morpheme& head = morphemes[h];
    const int next = h + 1;
    // Only a verb directly after the head forms a compound entry. In 食べ+て+いる the next morpheme is
    // て, so 食べる comes first and 食べている last.
    const bool compound =
        next < j && IsNonIndependentVerb(morphemes[next]) && (IsSuruNoun(head) || IsContinuativeVerb(head));
    if (compound || prefixed) {
        // Cut from the word's start, so it includes the prefix: お+茶 yields お茶, then 茶, and the
        // surface お茶 is dropped as a duplicate.
        const QString headSurface = text.mid(word.Begin, head.End - word.Begin);
        QString headReading = morphemes[i].Reading;
        if (prefixed) headReading += head.Reading;
        if (compound) {
            // The helper verb is put back into its dictionary form: 食べ+始め+た is looked up first as
            // 食べ始める, with the reading たべはじめる.
            AddCandidate(word.LookupCandidates, headSurface + morphemes[next].DictionaryForm);
            word.DictionaryFormReading = JapaneseWord::ToHiragana(headReading + morphemes[next].DictionaryFormReading);
        } else {
            word.DictionaryFormReading = JapaneseWord::ToHiragana(std::move(headReading));
        }
        if (prefixed) AddCandidate(word.LookupCandidates, headSurface);
    } else {
        word.DictionaryFormReading = HiraganaLike(head.DictionaryFormReading, readingSource, word.Reading);
    }
    AddCandidate(word.LookupCandidates, head.DictionaryForm);
    AddCandidate(word.LookupCandidates, word.Surface);

    // The head's own form comes first to keep text order; it is the only source of Imperative for
    // a bare 食べろ.
    AddFeature(word.Grammar, FeatureOfForm(Level(head, 6)));
    for (int k = h + 1; k < j; ++k) AddFeature(word.Grammar, FeatureOf(morphemes[k], morphemes[k - 1]));
    CollapseObligation(word.Grammar);
}

// Yields at most one feature, and none for a class without a rule. An attached morpheme may
// therefore leave no trace in the grammar.
std::optional<Feature> JapaneseWordChunker::FeatureOf(const Morpheme& m, const Morpheme& previous) {
    const QString& first = Level(m, 1);
    const QString& second = Level(m, 2);
    if (Same(first, u"助動詞"_s)) return FeatureOfAuxiliary(m);
    if (Same(first, u"形容詞"_s) && Same(second, u"非自立可能"_s))
        return Same(m.DictionaryForm, u"ない"_s) ? std::optional(Feature::Negative) : std::nullopt;
    if (Same(first, u"助詞"_s) && Same(second, u"接続助詞"_s)) {
        if (IsAny(m.Surface, {u"て"_s, u"で"_s})) return Feature::TeForm;
        if (Same(m.Surface, u"ば"_s)) return Feature::Conditional;
        if (IsAny(m.Surface, {u"たり"_s, u"だり"_s})) return Feature::Alternative;
        return std::nullopt;
    }
    if (Same(first, u"動詞"_s) && Same(second, u"非自立可能"_s)) return FeatureOfNonIndependentVerb(m, previous);
    if (Same(first, u"接尾辞"_s) && Same(second, u"名詞的"_s)) return FeatureOfNounSuffix(m);
    if (Same(first, u"接尾辞"_s) && Same(second, u"形容詞的"_s)) return Feature::Seeming;
    // そう reports how something looks; other stems of this class, such as みたい, count as Seeming.
    if (Same(first, u"形状詞"_s) && Same(second, u"助動詞語幹"_s)) return Same(m.DictionaryForm, u"そう"_s) ? Feature::Appearance : Feature::Seeming;
    return std::nullopt;
}

// Matches the start only, because the form may have a subtype, as in 仮定形-一般.
std::optional<Feature> JapaneseWordChunker::FeatureOfForm(const QString& form) {
    if (StartsWith(form, u"命令形")) return Feature::Imperative;
    if (StartsWith(form, u"意志推量形")) return Feature::Volitional;
    if (StartsWith(form, u"仮定形")) return Feature::Conditional;
    return std::nullopt;
}

// In 食べれ+ば both the head's form and the particle give Conditional, and one is kept. Repeats
// further apart stay, which the two Negatives of the obligation pattern rely on.
void JapaneseWordChunker::AddFeature(std::vector<Feature>& features, std::optional<Feature> feature) {
    if (feature && (features.empty() || features.back() != *feature)) features.push_back(*feature);
}

// 食べ+なけれ+ば+なら+なかっ+た gives Negative, Conditional, Becoming, Negative, Past and ends as Obligation,
// Past. The four features must be adjacent.
void JapaneseWordChunker::CollapseObligation(std::vector<Feature>& features) {
    static constexpr Feature kPattern[] = {Feature::Negative, Feature::Conditional, Feature::Becoming, Feature::Negative};
    const auto at = std::search(features.begin(), features.end(), std::begin(kPattern), std::end(kPattern));
    if (at == features.end()) return;
    *at = Feature::Obligation;
    // The first of the four was overwritten, so just the three after it go; features behind them
    // move up.
    features.erase(at + 1, at + 4);
}

}  // namespace Lexiwand::Core::Segmentation::Japanese
