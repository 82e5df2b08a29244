#include "Core/Segmentation/Japanese/JapaneseWordChunker.h"

#include <algorithm>
#include <initializer_list>

namespace Lexiwand::Core::Segmentation::Japanese {

using Sudachi::Morpheme;
using Feature = OCR::Models::GrammarFeature;

namespace {
const QString& Level(const Morpheme& m, int level) { return m.Pos.at(level - 1); }

bool IsAny(const QString& value, std::initializer_list<const char16_t*> options) {
    return std::any_of(options.begin(), options.end(), [&](const char16_t* option) { return value == QStringView(option); });
}

bool IsSymbol(const Morpheme& m) { return IsAny(Level(m, 1), {u"補助記号", u"空白", u"記号"}); }

bool IsSuruNoun(const Morpheme& m) {
    return Level(m, 1) == u"名詞" && IsAny(Level(m, 3), {u"サ変可能", u"サ変形状詞可能"});
}

bool IsConjunctiveParticleSurface(const QString& surface) { return IsAny(surface, {u"て", u"で", u"ば", u"たり", u"だり"}); }

bool IsConjunctiveParticle(const Morpheme& m) {
    return Level(m, 1) == u"助詞" && Level(m, 2) == u"接続助詞" && IsConjunctiveParticleSurface(m.Surface);
}

bool IsContinuativeVerb(const Morpheme& m) { return Level(m, 1) == u"動詞" && Level(m, 6).startsWith(u"連用形"); }

bool IsNonIndependentVerb(const Morpheme& m) { return Level(m, 1) == u"動詞" && Level(m, 2) == u"非自立可能"; }

bool IsCounter(const Morpheme& m) {
    return Level(m, 1) == u"接尾辞" && Level(m, 2) == u"名詞的" && Level(m, 3) == u"助数詞";
}

bool IsInflecting(const std::vector<Morpheme>& morphemes, int i, int j) {
    for (int k = i; k < j; ++k) {
        const QString& first = Level(morphemes[k], 1);
        if (IsAny(first, {u"動詞", u"形容詞", u"形状詞", u"助動詞"})) return true;
        if (first == u"接尾辞" && IsAny(Level(morphemes[k], 2), {u"動詞的", u"形容詞的"})) return true;
    }
    return false;
}

void AddCandidate(QStringList& candidates, const QString& candidate) {
    if (!candidates.contains(candidate)) candidates.push_back(candidate);
}

std::optional<Feature> FeatureOfAuxiliary(const Morpheme& m) {
    const QString& type = Level(m, 5);
    const QString& d = m.DictionaryForm;
    if (type == u"助動詞-タ") return Feature::Past;
    if (IsAny(type, {u"助動詞-ナイ", u"助動詞-ヌ", u"助動詞-マイ"})) return Feature::Negative;
    if (type == u"助動詞-マス") return Feature::Polite;
    if (type == u"助動詞-レル" || IsAny(d, {u"れる", u"られる"})) return Feature::PassiveOrPotential;
    if (IsAny(d, {u"せる", u"させる"})) return Feature::Causative;
    if (type == u"助動詞-タイ") return Feature::Desire;
    if (IsAny(type, {u"助動詞-ダ", u"助動詞-デス"})) return Feature::Copula;
    if (type == u"助動詞-ラシイ") return Feature::Seeming;
    if (IsAny(d, {u"う", u"よう"})) return Feature::Volitional;
    if (type == u"助動詞-ベシ") return Feature::Obligation;
    return JapaneseWordChunker::FeatureOfForm(Level(m, 6));
}

std::optional<Feature> FeatureOfNonIndependentVerb(const Morpheme& m, const Morpheme& previous) {
    const QString& d = m.DictionaryForm;
    if (IsAny(d, {u"いる", u"おる", u"居る"})) return Feature::Progressive;
    if (d == u"しまう") return Feature::Completion;
    if (IsAny(d, {u"おく", u"置く"})) return Feature::InAdvance;
    if (IsAny(d, {u"みる", u"見る"})) return Feature::Trying;
    if (IsAny(d, {u"くる", u"来る"})) return Feature::Coming;
    if (IsAny(d, {u"いく", u"ゆく", u"行く"})) return Feature::Going;
    if (IsAny(d, {u"あげる", u"やる", u"さしあげる"})) return Feature::Giving;
    if (d == u"くれる") return Level(m, 6).startsWith(u"命令形") ? Feature::Request : Feature::Giving;
    if (IsAny(d, {u"もらう", u"いただく"})) return Feature::Receiving;
    if (d == u"くださる") return Feature::Request;
    if (d == u"なる") return Feature::Becoming;
    if (d == u"ある") return Feature::ResultantState;
    if (IsAny(d, {u"する", u"為る"}) && IsSuruNoun(previous)) return Feature::Suru;
    return JapaneseWordChunker::FeatureOfForm(Level(m, 6));
}

std::optional<Feature> FeatureOfNounSuffix(const Morpheme& m) {
    const QString& d = m.DictionaryForm;
    if (IsAny(d, {u"ら", u"等", u"達", u"たち", u"ども"})) return Feature::Plural;
    if (IsAny(d, {u"君", u"様", u"氏", u"くん", u"さん", u"さま", u"ちゃん"})) return Feature::Honorific;
    if (Level(m, 3) == u"助数詞") return Feature::Counter;
    return std::nullopt;
}
}  // namespace

std::vector<JapaneseWord> JapaneseWordChunker::Chunk(const QString& text, const Morphemes& morphemes) {
    std::vector<JapaneseWord> words;
    const int n = static_cast<int>(morphemes.size());
    for (int i = 0; i < n;) {
        const Morpheme& m = morphemes[i];
        const QString& first = Level(m, 1);
        int j = i + 1;
        JapaneseWordKind kind = JapaneseWordKind::Content;
        if (IsSymbol(m)) {
            kind = JapaneseWordKind::Symbol;
        } else if (first == u"助詞") {
            kind = JapaneseWordKind::Function;
        } else if (first == u"助動詞") {
            while (j < n && Level(morphemes[j], 1) == u"助動詞") ++j;
            kind = JapaneseWordKind::Function;
        } else if (first == u"名詞" && Level(m, 2) == u"数詞") {
            if (j < n && IsCounter(morphemes[j])) j = i + 2;
            kind = JapaneseWordKind::Number;
        } else {
            if (first == u"接頭辞" && j < n && !IsSymbol(morphemes[j]) && Level(morphemes[j], 1) != u"助詞") ++j;
            while (j < n && Attaches(morphemes, i, j)) ++j;
        }
        words.push_back(Build(text, morphemes, i, j, kind));
        i = j;
    }
    return words;
}

bool JapaneseWordChunker::Attaches(const Morphemes& morphemes, int i, int j) {
    const Morpheme& m = morphemes[j];
    const Morpheme& p = morphemes[j - 1];
    const QString& first = Level(m, 1);
    const QString& second = Level(m, 2);
    const bool inflecting = IsInflecting(morphemes, i, j);
    if (first == u"助動詞") return inflecting || Level(p, 1) == u"形状詞";
    if (first == u"形容詞" && second == u"非自立可能")
        return inflecting && IsAny(Level(p, 1), {u"助動詞", u"形容詞", u"動詞"});
    if (first == u"助詞" && second == u"接続助詞") return inflecting && IsConjunctiveParticleSurface(m.Surface);
    if (first == u"動詞" && second == u"非自立可能") {
        return IsConjunctiveParticle(p) || IsContinuativeVerb(p) || (IsSuruNoun(p) && m.DictionaryForm == u"する");
    }
    if (first == u"接尾辞") {
        if (second != u"名詞的") return true;
        const QString& previous = Level(p, 1);
        if (previous == u"名詞" || previous == u"代名詞") return true;
        return previous == u"接尾辞" && Level(p, 2) == u"名詞的";
    }
    if (first == u"形状詞" && second == u"助動詞語幹") return inflecting;
    return false;
}

JapaneseWord JapaneseWordChunker::Build(const QString& text, const Morphemes& morphemes, int i, int j,
                                        JapaneseWordKind kind) {
    JapaneseWord word;
    const Morpheme& first = morphemes[i];
    word.Begin = first.Begin;
    word.End = morphemes[j - 1].End;
    word.Surface = text.mid(word.Begin, word.End - word.Begin);
    word.Kind = kind;
    word.Morphemes.assign(morphemes.begin() + i, morphemes.begin() + j);
    if (kind != JapaneseWordKind::Symbol) {
        QString reading;
        for (int k = i; k < j; ++k) reading += morphemes[k].Reading;
        word.Reading = JapaneseWord::ToHiragana(reading);
    }
    if (kind == JapaneseWordKind::Content) {
        FillContent(text, morphemes, i, j, word);
    } else if (kind == JapaneseWordKind::Number && j - i == 2) {
        const Morpheme& counter = morphemes[i + 1];
        word.LookupCandidates = {counter.DictionaryForm};
        AddCandidate(word.LookupCandidates, word.Surface);
        word.DictionaryFormReading = JapaneseWord::ToHiragana(counter.DictionaryFormReading);
        word.Grammar = {Feature::Counter};
    } else {
        word.LookupCandidates = {first.DictionaryForm};
        AddCandidate(word.LookupCandidates, word.Surface);
        if (kind != JapaneseWordKind::Symbol) word.DictionaryFormReading = JapaneseWord::ToHiragana(first.DictionaryFormReading);
        for (int k = i + 1; k < j; ++k) AddFeature(word.Grammar, FeatureOf(morphemes[k], morphemes[k - 1]));
    }
    word.DictionaryForm = word.LookupCandidates.front();
    return word;
}

void JapaneseWordChunker::FillContent(const QString& text, const Morphemes& morphemes, int i, int j, JapaneseWord& word) {
    const bool prefixed = j - i > 1 && Level(morphemes[i], 1) == u"接頭辞";
    const int h = prefixed ? i + 1 : i;
    const Morpheme& head = morphemes[h];
    const QString headSurface = text.mid(word.Begin, head.End - word.Begin);
    QString headReading;
    for (int k = i; k <= h; ++k) headReading += morphemes[k].Reading;

    QString formReading;
    const int next = h + 1;
    if (next < j && IsNonIndependentVerb(morphemes[next]) && (IsSuruNoun(head) || IsContinuativeVerb(head))) {
        AddCandidate(word.LookupCandidates, headSurface + morphemes[next].DictionaryForm);
        formReading = JapaneseWord::ToHiragana(headReading + morphemes[next].DictionaryFormReading);
    } else if (prefixed) {
        formReading = JapaneseWord::ToHiragana(headReading);
    } else {
        formReading = JapaneseWord::ToHiragana(head.DictionaryFormReading);
    }
    if (prefixed) AddCandidate(word.LookupCandidates, headSurface);
    AddCandidate(word.LookupCandidates, head.DictionaryForm);
    AddCandidate(word.LookupCandidates, word.Surface);
    word.DictionaryFormReading = formReading;

    AddFeature(word.Grammar, FeatureOfForm(Level(head, 6)));
    for (int k = h + 1; k < j; ++k) AddFeature(word.Grammar, FeatureOf(morphemes[k], morphemes[k - 1]));
    CollapseObligation(word.Grammar);
}

std::optional<Feature> JapaneseWordChunker::FeatureOf(const Morpheme& m, const Morpheme& previous) {
    const QString& first = Level(m, 1);
    const QString& second = Level(m, 2);
    if (first == u"助動詞") return FeatureOfAuxiliary(m);
    if (first == u"形容詞" && second == u"非自立可能")
        return m.DictionaryForm == u"ない" ? std::optional(Feature::Negative) : std::nullopt;
    if (first == u"助詞" && second == u"接続助詞") {
        if (IsAny(m.Surface, {u"て", u"で"})) return Feature::TeForm;
        if (m.Surface == u"ば") return Feature::Conditional;
        if (IsAny(m.Surface, {u"たり", u"だり"})) return Feature::Alternative;
        return std::nullopt;
    }
    if (first == u"動詞" && second == u"非自立可能") return FeatureOfNonIndependentVerb(m, previous);
    if (first == u"接尾辞" && second == u"名詞的") return FeatureOfNounSuffix(m);
    if (first == u"接尾辞" && second == u"形容詞的") return Feature::Seeming;
    if (first == u"形状詞" && second == u"助動詞語幹") return m.DictionaryForm == u"そう" ? Feature::Appearance : Feature::Seeming;
    return std::nullopt;
}

std::optional<Feature> JapaneseWordChunker::FeatureOfForm(const QString& form) {
    if (form.startsWith(u"命令形")) return Feature::Imperative;
    if (form.startsWith(u"意志推量形")) return Feature::Volitional;
    if (form.startsWith(u"仮定形")) return Feature::Conditional;
    return std::nullopt;
}

void JapaneseWordChunker::AddFeature(std::vector<Feature>& features, std::optional<Feature> feature) {
    if (feature && (features.empty() || features.back() != *feature)) features.push_back(*feature);
}

void JapaneseWordChunker::CollapseObligation(std::vector<Feature>& features) {
    static constexpr Feature kPattern[] = {Feature::Negative, Feature::Conditional, Feature::Becoming, Feature::Negative};
    const auto at = std::search(features.begin(), features.end(), std::begin(kPattern), std::end(kPattern));
    if (at == features.end()) return;
    *at = Feature::Obligation;
    features.erase(at + 1, at + 4);
}

}  // namespace Lexiwand::Core::Segmentation::Japanese
