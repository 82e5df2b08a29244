/*
 * Builds lookup tables from a tokenizer.json and uses them to turn text into token ids and back.
 * Load fills the vocabulary first, because merges are resolved to its ids, then the trie of added
 * tokens. Encode joins its pieces as UTF-8, cuts out added tokens with the trie, and normalises,
 * splits and merges the text between them. Decode joins token texts and turns the space marker
 * back into a space. The vocabulary and id tables hold views into m_arena and m_strings, so the
 * characters in those two must never move.
 */
#include "Utils/TranslateGemma/BpeTokenizer.h"

#include "Platform/Exceptions.h"

#include <simdjson.h>

#include <QFileInfo>

#include <queue>

namespace Lexiwand::Utils::TranslateGemma {

using Platform::InvalidData;

namespace {
// The left id fills the upper half, so (2, 3) and (3, 2) get different keys. The step through
// uint32_t keeps a negative id from spreading its sign bits over the other half.
uint64_t PairKey(int32_t left, int32_t right) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(left)) << 32) | static_cast<uint32_t>(right);
}

// The high bits of the first byte give the length: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. The
// text may end sooner, so the caller has to cap the result.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;  // a stray continuation byte stands alone
}

using Field = simdjson::simdjson_result<simdjson::dom::element>;

// A member that may be missing or null: null element when so.
bool Present(Field field, simdjson::dom::element& out) { return !field.get(out) && !out.is_null(); }

// A missing member throws here too, because the lookup error travels inside `element`. The view
// belongs to the parser's document and must be copied to outlive it.
std::string_view Text(Field element, const char* what) {
    std::string_view text;
    if (element.get(text)) throw InvalidData(QStringLiteral("tokenizer.json: %1 is not text").arg(QLatin1String(what)));
    return text;
}

// A string pattern {"String": "..."}; a regular expression is not supported.
std::string StringPattern(Field pattern, const char* what) {
    std::string_view text;
    if (pattern["String"].get_string().get(text))
        throw InvalidData(QStringLiteral("tokenizer.json: the %1 pattern is not a plain string").arg(QLatin1String(what)));
    return std::string(text);
}

// Nested sequences are flattened depth first into one list. Their order matters, since each
// replacement works on the output of the one before.
void ReadNormalizer(Field field, std::vector<std::pair<std::string, std::string>>& out) {
    simdjson::dom::element normalizer;
    if (!Present(field, normalizer)) return;
    const std::string_view type = Text(normalizer["type"], "normalizer type");
    if (type == "Sequence") {
        simdjson::dom::array list;
        if (normalizer["normalizers"].get_array().get(list)) throw InvalidData(QStringLiteral("tokenizer.json: bad normalizer"));
        for (simdjson::dom::element item : list) ReadNormalizer(Field(simdjson::dom::element(item)), out);
        return;
    }
    if (type != "Replace")
        throw InvalidData(QStringLiteral("tokenizer.json: normalizer %1 is not supported").arg(QString::fromUtf8(type.data(), type.size())));
    out.emplace_back(StringPattern(normalizer["pattern"], "normalizer"), std::string(Text(normalizer["content"], "normalizer content")));
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty pattern would be found at `start` again and again without moving on, and the loop
    // would not end.
    if (from.empty()) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    size_t start = 0;
    // Inserted text is not searched again, so replacing "a" by "aa" ends after one pass.
    for (size_t found; (found = text.find(from, start)) != std::string::npos; start = found + from.size()) {
        out.append(text, start, found - start);
        out += to;
    }
    out.append(text, start, std::string::npos);
    return out;
}

// "<0x41>" -> 0x41, else -1.
int ByteToken(std::string_view token) {
    if (token.size() != 6 || token.substr(0, 3) != "<0x" || token[5] != '>') return -1;
    int value = 0;
    for (char c : token.substr(3, 2)) {
        value <<= 4;
        if (c >= '0' && c <= '9') value |= c - '0';
        else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
        else return -1;
    }
    return value;
}
}  // namespace

std::shared_ptr<const BpeTokenizer> BpeTokenizer::Load(const QString& tokenizerJsonPath) {
    if (!QFileInfo(tokenizerJsonPath).isFile())
        throw Platform::FileNotFound(QStringLiteral("The tokenizer file does not exist: %1").arg(tokenizerJsonPath));
    // The parser owns all text reached through `root`; whatever the tokenizer keeps is copied
    // before this goes out of scope.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (auto error = parser.load(tokenizerJsonPath.toStdString()).get(root))
        throw InvalidData(QStringLiteral("tokenizer.json is not valid JSON (%1): %2")
                              .arg(QString::fromUtf8(simdjson::error_message(error)), tokenizerJsonPath));
    std::shared_ptr<BpeTokenizer> tokenizer(new BpeTokenizer());
    BpeTokenizer& t = *tokenizer;

    simdjson::dom::element model;
    if (!Present(root["model"], model)) throw InvalidData(QStringLiteral("tokenizer.json: no model"));
    if (Text(model["type"], "model type") != "BPE") throw InvalidData(QStringLiteral("tokenizer.json: the model is not BPE"));
    simdjson::dom::object vocab;
    if (model["vocab"].get_object().get(vocab)) throw InvalidData(QStringLiteral("tokenizer.json: no vocabulary"));
    // One arena for every token's text: a quarter of a million small allocations cost more than the parse.
    size_t textBytes = 0;
    // The exact total is needed before the first append: if the arena had to grow, it would move
    // its characters and leave the views already stored dangling.
    for (auto [key, value] : vocab) textBytes += key.size();
    t.m_arena.reserve(textBytes);
    t.m_vocab.reserve(vocab.size() + 8192);
    for (auto [key, value] : vocab) {
        int64_t id = -1;
        if (value.get_int64().get(id) || id < 0 || id > 16'000'000)
            throw InvalidData(QStringLiteral("tokenizer.json: bad token id"));
        // Ids may come in any order. Ids 0 and 5 alone give six entries, and the four between them
        // hold empty text.
        if (static_cast<size_t>(id) >= t.m_tokens.size()) t.m_tokens.resize(id + 1);
        const size_t at = t.m_arena.size();
        t.m_arena.append(key);
        const std::string_view stored(t.m_arena.data() + at, key.size());
        t.m_tokens[id] = stored;
        t.m_vocab[stored] = static_cast<int32_t>(id);
    }
    // Must stay as long as m_tokens, because Decode checks an id against m_tokens only and then
    // indexes both.
    t.m_special.assign(t.m_tokens.size(), false);

    bool flag = false;
    // A missing or mistyped flag counts as false; `flag` is not read when the lookup failed.
    t.m_byteFallback = !model["byte_fallback"].get_bool().get(flag) && flag;
    t.m_fuseUnknown = !model["fuse_unk"].get_bool().get(flag) && flag;
    std::string_view unknown;
    if (!model["unk_token"].get_string().get(unknown)) t.m_unknown = t.TokenId(unknown);
    for (int b = 0; b < 256; ++b) {
        char name[7];
        std::snprintf(name, sizeof name, "<0x%02X>", b);
        // Without byte fallback, a missing byte token is stored as -1 and tolerated. With it, all
        // 256 must exist, so EncodeWord can use the table unchecked.
        t.m_byteTokens[b] = t.TokenId(name);
        if (t.m_byteFallback && t.m_byteTokens[b] < 0) throw InvalidData(QStringLiteral("tokenizer.json: byte fallback without byte tokens"));
    }

    simdjson::dom::array merges;
    if (model["merges"].get_array().get(merges)) throw InvalidData(QStringLiteral("tokenizer.json: no merges"));
    t.m_merges.reserve(merges.size());
    int32_t rank = 0;
    std::string joined;
    for (simdjson::dom::element merge : merges) {
        std::string_view left, right;
        simdjson::dom::array pair;
        // A merge is either a pair ["a", "b"] or one text "a b" cut at its first space, so a left
        // part that contains a space needs the pair form.
        if (!merge.get_array().get(pair) && pair.size() == 2) {
            left = Text(pair.at(0), "merge");
            right = Text(pair.at(1), "merge");
        } else {
            const std::string_view text = Text(Field(simdjson::dom::element(merge)), "merge");
            const size_t space = text.find(' ');
            if (space == std::string_view::npos) throw InvalidData(QStringLiteral("tokenizer.json: bad merge"));
            left = text.substr(0, space);
            right = text.substr(space + 1);
        }
        joined.assign(left).append(right);
        const int32_t a = t.TokenId(left), b = t.TokenId(right), result = t.TokenId(joined);
        if (a < 0 || b < 0 || result < 0) throw InvalidData(QStringLiteral("tokenizer.json: a merge names a token outside the vocabulary"));
        // The rank is the place in the list, and lower ranks merge first. A repeated pair keeps
        // its first rank, as emplace does not overwrite.
        t.m_merges.emplace(PairKey(a, b), Merge{rank++, result});
    }

    // The root node must exist even when no tokens are added: SplitAddedTokens takes front()
    // unconditionally, and insertion starts at node 0.
    t.m_trie.emplace_back();
    simdjson::dom::array added;
    if (!root["added_tokens"].get_array().get(added)) {
        for (simdjson::dom::element token : added) {
            int64_t id = -1;
            bool special = false;
            if (token["id"].get_int64().get(id) || id < 0 || id > 16'000'000)
                throw InvalidData(QStringLiteral("tokenizer.json: bad added token"));
            (void)token["special"].get_bool().get(special);
            t.AddAddedToken({std::string(Text(token["content"], "added token")), static_cast<int32_t>(id), special});
        }
    }

    ReadNormalizer(root["normalizer"], t.m_normalizer);
    simdjson::dom::element pre;
    if (Present(root["pre_tokenizer"], pre)) {
        // Merged with the previous piece means that the separator stays at the end of the piece
        // before it, which is how EncodeSegment cuts.
        if (Text(pre["type"], "pre-tokenizer type") != "Split" || Text(pre["behavior"], "split behaviour") != "MergedWithPrevious")
            throw InvalidData(QStringLiteral("tokenizer.json: only a Split pre-tokenizer merged with the previous piece is supported"));
        t.m_splitOn = StringPattern(pre["pattern"], "pre-tokenizer");
    }
    // With neither of them, EncodeWord would have to emit -1 for a character outside the
    // vocabulary.
    if (t.m_unknown < 0 && !t.m_byteFallback) throw InvalidData(QStringLiteral("tokenizer.json: no unknown token and no byte fallback"));
    return tokenizer;
}

void BpeTokenizer::AddAddedToken(AddedToken token) {
    if (token.Content.empty()) return;
    if (static_cast<size_t>(token.Id) >= m_tokens.size()) {
        m_tokens.resize(token.Id + 1);
        m_special.resize(token.Id + 1, false);
    }
    // A deque does not move its elements when it grows at the end. In a vector, short strings
    // would move with their characters and break the stored views.
    const std::string_view stored = m_strings.emplace_back(token.Content);
    m_tokens[token.Id] = stored;
    m_vocab[stored] = token.Id;
    m_special[token.Id] = token.Special;
    int32_t node = 0;
    for (unsigned char c : token.Content) {
        auto found = m_trie[node].Next.find(c);
        if (found == m_trie[node].Next.end()) {
            // Growing m_trie can relocate its nodes, so nodes are reached by index each time and
            // `found` is taken anew.
            m_trie.emplace_back();
            found = m_trie[node].Next.emplace(c, static_cast<int32_t>(m_trie.size() - 1)).first;
        }
        node = found->second;
    }
    // Set before the push, so the size is the index this token is about to get. If two tokens
    // share a content, the later one wins.
    m_trie[node].Token = static_cast<int32_t>(m_added.size());
    m_added.push_back(std::move(token));
}

int32_t BpeTokenizer::TokenId(std::string_view token) const {
    const auto found = m_vocab.find(token);
    return found == m_vocab.end() ? -1 : found->second;
}

// `isTemplate` holds one flag per byte of `text`. With "<bos>" as a special token, "a<bos>b" from
// a template gives text, id, text; from outside it stays one run of text.
void BpeTokenizer::SplitAddedTokens(std::string_view text, const std::vector<bool>& isTemplate,
                                    std::vector<Segment>& out) const {
    auto appendText = [&](std::string_view piece) {
        if (!piece.empty()) out.push_back({std::string(piece), -1});
    };
    // A special token counts only when every byte of it came from the template.
    auto allTemplate = [&](size_t from, size_t to) {
        return std::all_of(isTemplate.begin() + from, isTemplate.begin() + to, [](bool b) { return b; });
    };
    const TrieNode& root = m_trie.front();
    size_t plainStart = 0;
    for (size_t i = 0; i < text.size();) {
        // Leftmost-longest match of an added token starting here.
        int32_t node = 0, best = -1;
        size_t bestEnd = 0;
        if (root.Next.count(static_cast<unsigned char>(text[i]))) {
            for (size_t j = i; j < text.size(); ++j) {
                const auto next = m_trie[node].Next.find(static_cast<unsigned char>(text[j]));
                if (next == m_trie[node].Next.end()) break;
                node = next->second;
                const int32_t token = m_trie[node].Token;
                // The walk goes on after a hit to look for a longer one: with "\n" and "\n\n"
                // added, three newlines give the double token, then the single. A special token
                // that is refused here leaves a shorter match in place.
                if (token >= 0 && (!m_added[token].Special || allTemplate(i, j + 1))) {
                    best = token;
                    bestEnd = j + 1;
                }
            }
        }
        if (best < 0) {
            ++i;
            continue;
        }
        appendText(text.substr(plainStart, i - plainStart));
        out.push_back({{}, m_added[best].Id});
        i = plainStart = bestEnd;
    }
    // Covers the whole text when nothing matched, and is dropped as empty when a token ended the
    // text.
    appendText(text.substr(plainStart));
}

std::vector<int32_t> BpeTokenizer::Encode(const QString& text) const {
    const PromptPiece piece{text, false};
    return Encode(std::span<const PromptPiece>(&piece, 1));
}

std::vector<int32_t> BpeTokenizer::Encode(std::span<const PromptPiece> pieces) const {
    std::string text;
    std::vector<bool> isTemplate;
    for (const PromptPiece& piece : pieces) {
        const QByteArray utf8 = piece.Text.toUtf8();
        text.append(utf8.constData(), utf8.size());
        // resize fills only the new bytes, so earlier pieces keep their flags: a template "ab"
        // followed by an outside "é" gives two true and two false.
        isTemplate.resize(text.size(), piece.IsTemplate);
    }
    std::vector<Segment> segments;
    SplitAddedTokens(text, isTemplate, segments);
    std::vector<int32_t> ids;
    ids.reserve(text.size() / 2 + 4);
    for (const Segment& segment : segments) {
        // Added tokens go straight to the output, untouched by normaliser and merges.
        if (segment.TokenId >= 0) ids.push_back(segment.TokenId);
        else EncodeSegment(segment.Text, ids);
    }
    return ids;
}

void BpeTokenizer::EncodeSegment(std::string_view text, std::vector<int32_t>& out) const {
    std::string normalized(text);
    for (const auto& [from, to] : m_normalizer) normalized = ReplaceAll(std::move(normalized), from, to);
    // The split literal is searched in normalised text. If spaces have already been replaced, a
    // split on " " finds nothing and the segment is encoded as one word.
    if (m_splitOn.empty()) {
        EncodeWord(normalized, out);
        return;
    }
    std::string_view rest(normalized);
    for (size_t found; (found = rest.find(m_splitOn)) != std::string_view::npos;) {
        EncodeWord(rest.substr(0, found + m_splitOn.size()), out);
        rest.remove_prefix(found + m_splitOn.size());
    }
    EncodeWord(rest, out);
}

int32_t BpeTokenizer::Lookup(std::string_view piece) const { return TokenId(piece); }

// Rank goes before position. Take "abc" with a+b at rank 5 and b+c at rank 2: b+c is merged first,
// leaving "a" and "bc", and the waiting a+b entry is then discarded because "a" is no longer
// followed by "b".
void BpeTokenizer::EncodeWord(std::string_view word, std::vector<int32_t>& out) const {
    if (word.empty()) return;
    // Symbols as a doubly linked list over a vector; merges come off a heap by (rank, position).
    struct Symbol {
        int32_t Id;
        int32_t Prev;
        int32_t Next;
    };
    std::vector<Symbol> symbols;
    symbols.reserve(word.size());
    for (size_t i = 0; i < word.size();) {
        // Capped so that a character cut off at the end of the word is not read past it.
        const size_t length = std::min(Utf8Length(static_cast<unsigned char>(word[i])), word.size() - i);
        const int32_t id = Lookup(word.substr(i, length));
        if (id >= 0) {
            symbols.push_back({id, 0, 0});
        } else if (m_byteFallback) {
            // An "é" missing from the vocabulary becomes two symbols, the byte tokens for 0xC3 and
            // 0xA9.
            for (size_t b = 0; b < length; ++b) symbols.push_back({m_byteTokens[static_cast<unsigned char>(word[i + b])], 0, 0});
        } else if (!(m_fuseUnknown && !symbols.empty() && symbols.back().Id == m_unknown)) {
            symbols.push_back({m_unknown, 0, 0});
        }
        i += length;
    }
    const int32_t count = static_cast<int32_t>(symbols.size());
    for (int32_t i = 0; i < count; ++i) {
        symbols[i].Prev = i - 1;
        symbols[i].Next = i + 1 < count ? i + 1 : -1;
    }
    // Keeps both ids as they were when pushed, so an outdated entry is recognised when popped and
    // need not be searched for in the heap.
    struct Candidate {
        int32_t Rank;
        int32_t Position;
        int32_t Left;
        int32_t Right;
        bool operator>(const Candidate& other) const {
            return Rank != other.Rank ? Rank > other.Rank : Position > other.Position;
        }
    };
    // std::greater puts the lowest rank on top, and the leftmost position among equals: "aaa" with
    // the merge a+a gives "aa", "a".
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> heap;
    auto consider = [&](int32_t position) {
        if (position < 0) return;
        const int32_t next = symbols[position].Next;
        if (next < 0) return;
        const auto merge = m_merges.find(PairKey(symbols[position].Id, symbols[next].Id));
        if (merge != m_merges.end()) heap.push({merge->second.Rank, position, symbols[position].Id, symbols[next].Id});
    };
    for (int32_t i = 0; i + 1 < count; ++i) consider(i);
    while (!heap.empty()) {
        const Candidate top = heap.top();
        heap.pop();
        Symbol& left = symbols[top.Position];
        // Stale entries: the left symbol changed or lost its right neighbour since.
        if (left.Id != top.Left || left.Next < 0 || symbols[left.Next].Id != top.Right) continue;
        const Symbol right = symbols[left.Next];
        // The lookup cannot fail, since a candidate is pushed only after its pair was found in
        // m_merges.
        left.Id = m_merges.at(PairKey(top.Left, top.Right)).Result;
        // Marks the absorbed slot with an id no token has, so entries still waiting at that
        // position fail the check above. In "aaa" this discards the second a+a.
        symbols[left.Next].Id = -1;
        left.Next = right.Next;
        if (right.Next >= 0) symbols[right.Next].Prev = top.Position;
        // Only the pairs on either side of the merged symbol are new; the others are already in
        // the heap.
        consider(left.Prev);
        consider(top.Position);
    }
    // Slot 0 remains the head of the list, because a merge keeps the left slot and drops the right
    // one.
    for (int32_t i = count > 0 ? 0 : -1; i >= 0; i = symbols[i].Next) out.push_back(symbols[i].Id);
}

QString BpeTokenizer::Decode(std::span<const int32_t> ids) const {
    std::string bytes;
    for (const int32_t id : ids) {
        // Ids outside the table are skipped like special ones, while added tokens that are not
        // special are printed.
        if (id < 0 || static_cast<size_t>(id) >= m_tokens.size() || m_special[id]) continue;
        const std::string_view token = m_tokens[id];
        const int byte = ByteToken(token);
        if (byte >= 0) bytes.push_back(static_cast<char>(byte));
        else bytes.append(token);
    }
    // Done on the joined bytes, because one character, the marker included, may be spread over
    // several byte tokens. A "▁" that was in the input itself also comes back as a space.
    bytes = ReplaceAll(std::move(bytes), m_decodeFrom, m_decodeTo);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace Lexiwand::Utils::TranslateGemma
