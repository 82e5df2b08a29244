#include "Core/Dictionaries/Engine/HeadwordIndex.h"

#include "Core/Dictionaries/Engine/MappedFileDevice.h"
#include "Core/Dictionaries/Engine/Utf8.h"
#include "Helpers/Utf8Append.h"
#include "Platform/AlternateSignalStack.h"
#include "Platform/Exceptions.h"

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace Lexiwand::Core::Dictionaries::Engine {

using Platform::EndOfStream;
using Platform::InvalidData;

namespace {

constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max();

// The first eight bytes of the folded headword re-encoded as UTF-8, big-endian, zero-padded.
// UTF-8 byte order is code point order, so unequal prefixes order two headwords as CompareFolded
// does; equal prefixes fall back to the full comparison.
uint64_t FoldedPrefix(std::span<const char> word) {
    std::string folded;
    const auto* p = reinterpret_cast<const unsigned char*>(word.data());
    size_t left = word.size();
    while (left > 0 && folded.size() < 8) {
        if (*p < 0x80) {  // most headword bytes of most dictionaries
            folded.push_back(static_cast<char>(Utf8::FoldCase(*p)));
            ++p, --left;
            continue;
        }
        const auto d = Utf8::DecodeOne(p, left);
        p += d.length;
        left -= static_cast<size_t>(d.length);
        Helpers::AppendUtf8(folded, Utf8::FoldCase(d.codePoint));
    }
    uint64_t key = 0;
    for (size_t i = 0; i < folded.size() && i < 8; ++i) key |= uint64_t(static_cast<unsigned char>(folded[i])) << (56 - 8 * i);
    return key;
}

struct Key {
    uint64_t prefix;
    int32_t id;
};

// Runs `work(worker)` for workers 0 .. workers-1, worker 0 on the calling thread and the others on
// threads of their own; a worker whose thread cannot be started runs on the calling thread.
template <typename Work>
void OnThreads(unsigned workers, const Work& work) {
    std::vector<std::thread> threads;
    unsigned started = 1;
    try {
        for (; started < workers; ++started)
            threads.emplace_back([&work, w = started] {
                Platform::AlternateSignalStack::EnsureForCurrentThread();
                work(w);
            });
    } catch (const std::system_error&) {
    }
    work(0u);
    for (unsigned w = started; w < workers; ++w) work(w);
    for (auto& thread : threads) thread.join();
}

// Threads for sorting `count` keys: one per 64 Ki keys, at most the cores (and at most 8).
unsigned SortThreads(size_t count) {
    const size_t cores = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    return static_cast<unsigned>(std::clamp<size_t>(count >> 16, 1, cores));
}

// The ids 0 .. n-1 sorted by folded headword, ties by smaller id. The keys are first distributed
// in place by the top sixteen bits of their prefix (an American flag sort: no second buffer, so
// the peak memory of an open stays that of a plain sort), then the buckets are sorted on their
// own, on several threads for a large index.
std::vector<int32_t> SortedOrder(std::span<const char> words, std::span<const int32_t> starts) {
    const size_t count = starts.size() - 1;
    const unsigned threads = SortThreads(count);
    const auto word = [&](int32_t id) {
        return words.subspan(static_cast<size_t>(starts[id]), static_cast<size_t>(starts[id + 1] - starts[id]));
    };
    std::vector<Key> keys(count);
    OnThreads(threads, [&](unsigned w) {
        for (size_t i = count * w / threads, end = count * (w + 1) / threads; i < end; ++i)
            keys[i] = {FoldedPrefix(word(static_cast<int32_t>(i))), static_cast<int32_t>(i)};
    });

    constexpr size_t kBuckets = 1 << 16;
    const auto bucketOf = [](const Key& k) { return static_cast<size_t>(k.prefix >> 48); };
    std::vector<uint32_t> ends(kBuckets + 1);  // ends[b + 1]: end of bucket b
    for (const Key& k : keys) ++ends[bucketOf(k) + 1];
    for (size_t b = 0; b < kBuckets; ++b) ends[b + 1] += ends[b];
    std::vector<uint32_t> next(ends.begin(), ends.end() - 1);  // next unsettled place of each bucket
    for (size_t b = 0; b < kBuckets; ++b)
        while (next[b] < ends[b + 1]) {
            Key& k = keys[next[b]];
            const size_t home = bucketOf(k);
            if (home == b)
                ++next[b];
            else
                std::swap(k, keys[next[home]++]);
        }

    const auto less = [&](const Key& a, const Key& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const int c = HeadwordIndex::CompareFolded(word(a.id), word(b.id));
        return c != 0 ? c < 0 : a.id < b.id;
    };
    std::vector<uint32_t> toSort;  // buckets of more than one key
    for (uint32_t b = 0; b < kBuckets; ++b)
        if (ends[b + 1] - ends[b] > 1) toSort.push_back(b);
    std::atomic<size_t> taken{0};
    OnThreads(threads, [&](unsigned) {
        for (size_t i = taken++; i < toSort.size(); i = taken++)
            std::sort(keys.begin() + ends[toSort[i]], keys.begin() + ends[toSort[i] + 1], less);
    });
    std::vector<int32_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = keys[i].id;
    return order;
}

void WriteInt32(QIODevice& device, int32_t value) {
    const int32_t le = qToLittleEndian(value);
    if (device.write(reinterpret_cast<const char*>(&le), 4) != 4)
        throw Platform::IoError(QStringLiteral("Cannot write the headword index: %1").arg(device.errorString()));
}

// Reads up to `count` bytes, repeating partial reads; returns how many arrived.
int64_t ReadFully(QIODevice& device, char* out, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        const qint64 n = device.read(out + done, count - done);
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// Bytes the device certainly still holds (a file or buffer knows its size), or 0 when unknown.
int64_t KnownRemaining(const QIODevice& device) {
    return device.isSequential() ? 0 : std::max<qint64>(device.size() - device.pos(), 0);
}

// Reads `count` elements of `size` bytes into `out`, which grows only as data arrives, so a
// damaged length cannot make us allocate more than the device holds; when the device's size
// vouches for them, all at once.
template <typename T>
bool ReadArray(QIODevice& device, int64_t count, std::vector<T>& out) {
    const int64_t step = count * int64_t(sizeof(T)) <= KnownRemaining(device) ? count : (1 << 16);
    out.clear();
    while (static_cast<int64_t>(out.size()) < count) {
        const int64_t want = std::min(step, count - static_cast<int64_t>(out.size()));
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(want));
        const int64_t got = ReadFully(device, reinterpret_cast<char*>(out.data() + at), want * int64_t(sizeof(T)));
        if (got != want * int64_t(sizeof(T))) {
            out.resize(at + static_cast<size_t>(got) / sizeof(T));
            return false;
        }
    }
    return true;
}

bool ReadInt32Array(QIODevice& device, int64_t count, std::vector<int32_t>& out) {
    if (!ReadArray(device, count, out)) return false;
    for (auto& v : out) v = qFromLittleEndian(v);
    return true;
}

}  // namespace

HeadwordIndex::Builder::Builder() {
    m_starts.reserve(1024);
    m_starts.push_back(0);
}

void HeadwordIndex::Builder::Reserve(size_t headwords, size_t bytes) {
    m_starts.reserve(m_starts.size() + headwords);
    m_bytes.reserve(m_bytes.size() + bytes);
}

int32_t HeadwordIndex::Builder::Add(std::span<const char> utf8) {
    if (static_cast<int64_t>(m_bytes.size()) + static_cast<int64_t>(utf8.size()) > kMaxBytes ||
        m_starts.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw InvalidData(QStringLiteral("Headword index is too large."));
    const auto id = static_cast<int32_t>(m_starts.size() - 1);
    m_bytes.insert(m_bytes.end(), utf8.begin(), utf8.end());
    m_starts.push_back(static_cast<int32_t>(m_bytes.size()));
    return id;
}

HeadwordIndex HeadwordIndex::Builder::Build() {
    m_bytes.shrink_to_fit();
    m_starts.shrink_to_fit();
    std::vector<int32_t> order = SortedOrder(m_bytes, m_starts);
    auto words = std::make_shared<const std::vector<char>>(std::move(m_bytes));
    const std::span<const char> view(words->data(), words->size());
    HeadwordIndex index(std::move(words), view, CacheArray<int32_t>(std::move(m_starts)), CacheArray<int32_t>(std::move(order)));
    m_bytes = {};
    m_starts = {0};
    return index;
}

HeadwordIndex::HeadwordIndex() : m_starts(std::vector<int32_t>{0}) {}

HeadwordIndex::HeadwordIndex(std::shared_ptr<const void> wordsOwner, std::span<const char> words, CacheArray<int32_t> starts,
                             CacheArray<int32_t> order)
    : m_wordsOwner(std::move(wordsOwner)), m_words(words), m_starts(std::move(starts)), m_order(std::move(order)) {}

int HeadwordIndex::CompareFolded(std::span<const char> a, std::span<const char> b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    size_t la = a.size(), lb = b.size();
    while (la > 0 && lb > 0) {
        // ASCII fast path: most headword bytes of most dictionaries.
        if (*pa < 0x80 && *pb < 0x80) {
            const int ca = static_cast<int>(Utf8::FoldCase(*pa)), cb = static_cast<int>(Utf8::FoldCase(*pb));
            if (ca != cb) return ca - cb;
            ++pa, ++pb, --la, --lb;
            continue;
        }
        const auto da = Utf8::DecodeOne(pa, la);
        const auto db = Utf8::DecodeOne(pb, lb);
        const auto ca = static_cast<int>(Utf8::FoldCase(da.codePoint));
        const auto cb = static_cast<int>(Utf8::FoldCase(db.codePoint));
        if (ca != cb) return ca - cb;
        pa += da.length, la -= static_cast<size_t>(da.length);
        pb += db.length, lb -= static_cast<size_t>(db.length);
    }
    return static_cast<int>(static_cast<int64_t>(la) - static_cast<int64_t>(lb));
}

std::vector<int32_t> HeadwordIndex::Find(QStringView word) const {
    std::string key;
    key.reserve(static_cast<size_t>(word.size()) * 3);
    Utf8::AppendEncoded(word, key);
    return FindUtf8(key);
}

std::vector<int32_t> HeadwordIndex::FindUtf8(std::span<const char> key) const {
    size_t lo = 0, hi = m_order.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (CompareFolded(Bytes(m_order[mid]), key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    size_t end = lo;
    while (end < m_order.size() && CompareFolded(Bytes(m_order[end]), key) == 0) ++end;
    std::vector<int32_t> ids(end - lo);
    for (size_t i = lo; i < end; ++i) ids[i - lo] = m_order[i];
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::span<const char> HeadwordIndex::WordBytes(int32_t id) const {
    if (id < 0 || id >= Count())
        throw Platform::ArgumentError(QStringLiteral("Headword id %1 is outside the index.").arg(id));
    return Bytes(id);
}

QString HeadwordIndex::Word(int32_t id) const { return Utf8::Decode(WordBytes(id)); }

void HeadwordIndex::WriteTo(QIODevice& device) const {
    const auto count = static_cast<int32_t>(m_order.size());
    const int32_t used = m_starts[static_cast<size_t>(count)];
    WriteInt32(device, count);
    WriteInt32(device, used);
    const auto write = [&](std::span<const char> bytes) {
        if (device.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
            throw Platform::IoError(QStringLiteral("Cannot write the headword index: %1").arg(device.errorString()));
    };
    write(m_words.first(static_cast<size_t>(used)));
    write(m_starts.Bytes());
    write(m_order.Bytes());
}

HeadwordIndex HeadwordIndex::ReadFrom(QIODevice& device) {
    int32_t header[2];
    if (ReadFully(device, reinterpret_cast<char*>(header), 8) != 8)
        throw EndOfStream(QStringLiteral("Headword index ends before its arrays do."));
    const int32_t count = qFromLittleEndian(header[0]);
    const int32_t byteLength = qFromLittleEndian(header[1]);
    if (count < 0 || byteLength < 0) throw InvalidData(QStringLiteral("Headword index has a negative length."));
    const auto startsCount = static_cast<size_t>(count) + 1;

    if (auto* mapped = dynamic_cast<MappedFileDevice*>(&device)) {
        // Viewed in place: a reopen maps the arrays instead of copying them. Checked exactly as
        // the copies below are.
        const int64_t at = device.pos();
        const int64_t need = int64_t(byteLength) + 4 * int64_t(startsCount) + 4 * int64_t(count);
        if (device.size() - at < need) throw EndOfStream(QStringLiteral("Headword index ends before its arrays do."));
        const char* base = mapped->Bytes().data() + at;
        HeadwordIndex index(mapped->Owner(), {base, static_cast<size_t>(byteLength)},
                            CacheArray<int32_t>(base + byteLength, startsCount, mapped->Owner()),
                            CacheArray<int32_t>(base + byteLength + 4 * startsCount, static_cast<size_t>(count), mapped->Owner()));
        index.Validate();
        device.seek(at + need);
        return index;
    }

    std::vector<char> bytes;
    ReadArray(device, byteLength, bytes);
    const auto got = static_cast<int64_t>(bytes.size());

    std::vector<int32_t> starts, order;
    if (!ReadInt32Array(device, int64_t(startsCount), starts) || !ReadInt32Array(device, count, order))
        throw EndOfStream(QStringLiteral("Headword index ends before its arrays do."));
    if (got < byteLength) throw EndOfStream(QStringLiteral("Headword index ends inside its word buffer."));

    auto words = std::make_shared<const std::vector<char>>(std::move(bytes));
    const std::span<const char> view(words->data(), words->size());
    HeadwordIndex index(std::move(words), view, CacheArray<int32_t>(std::move(starts)), CacheArray<int32_t>(std::move(order)));
    index.Validate();
    return index;
}

void HeadwordIndex::Validate() const {
    const auto inconsistent = [] { return InvalidData(QStringLiteral("Headword index is inconsistent.")); };
    const auto count = m_order.size();
    if (m_starts.size() != count + 1 || m_starts[0] < 0) throw inconsistent();
    for (size_t i = 0; i < count; ++i)
        if (m_starts[i] > m_starts[i + 1]) throw inconsistent();
    if (static_cast<size_t>(m_starts[count]) > m_words.size()) throw inconsistent();
    std::vector<bool> seen(count);
    for (size_t i = 0; i < count; ++i) {
        const int32_t id = m_order[i];
        if (id < 0 || static_cast<size_t>(id) >= count || seen[static_cast<size_t>(id)]) throw inconsistent();
        seen[static_cast<size_t>(id)] = true;
    }
    // The sort order is not checked again: that costs as much as sorting, and the cache header
    // ties the cache to its source. A wrongly ordered index can only miss words, never read
    // outside its arrays.
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
