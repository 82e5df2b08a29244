#include "Core/Dictionaries/Engine/Inflate.h"

#include "Platform/Exceptions.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine::Inflate {

namespace {
class Stream {
public:
    explicit Stream(int windowBits) {
        if (inflateInit2(&m_z, windowBits) != Z_OK) throw Platform::InvalidData(QStringLiteral("zlib failed to start."));
    }
    ~Stream() { inflateEnd(&m_z); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    z_stream* operator->() { return &m_z; }
    z_stream* get() { return &m_z; }

private:
    z_stream m_z{};
};

[[noreturn]] void Damaged(const QString& what, const char* detail) {
    throw Platform::InvalidData(
        QStringLiteral("Damaged compressed data in '%1': %2").arg(what, QString::fromLatin1(detail ? detail : "error")));
}
[[noreturn]] void TooLarge(const QString& what, qsizetype limit) {
    throw Platform::InvalidData(QStringLiteral("'%1' inflates to more than %2 bytes.").arg(what).arg(limit));
}
}  // namespace

void RawExact(std::span<const char> compressed, std::span<char> out, const QString& what) {
    // One raw stream per thread, reset for each chunk: setting a stream up allocates and clears
    // about 40 KB, as much work as inflating a short entry.
    thread_local Stream z(-MAX_WBITS);
    inflateReset(z.get());
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z->avail_in = static_cast<uInt>(compressed.size());
    z->next_out = reinterpret_cast<Bytef*>(out.data());
    z->avail_out = static_cast<uInt>(out.size());
    while (z->avail_out > 0) {
        const int rc = inflate(z.get(), Z_NO_FLUSH);
        if (rc == Z_STREAM_END || (rc == Z_BUF_ERROR && z->avail_in == 0)) break;
        if (rc != Z_OK) Damaged(what, z->msg);
    }
    if (z->avail_out > 0)
        throw Platform::EndOfStream(QStringLiteral("Compressed data in '%1' ends early.").arg(what));
}

size_t RawWhole(std::span<const char> compressed, std::span<char> out, const QString& what) {
    struct Decompressor {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(d); }
    };
    thread_local Decompressor decompressor;
    if (!decompressor.d) throw std::bad_alloc();
    // A stream cut after a flush (a dictzip chunk) has no final block, which libdeflate waits for:
    // an empty final stored block after it ends it. After a stream's own final block it is ignored.
    static constexpr char kFinalBlock[] = {0x01, 0x00, 0x00, char(0xFF), char(0xFF)};
    thread_local std::vector<char> input;
    input.assign(compressed.begin(), compressed.end());
    input.insert(input.end(), std::begin(kFinalBlock), std::end(kFinalBlock));
    size_t made = 0;
    const libdeflate_result rc =
        libdeflate_deflate_decompress(decompressor.d, input.data(), input.size(), out.data(), out.size(), &made);
    if (rc != LIBDEFLATE_SUCCESS) Damaged(what, rc == LIBDEFLATE_INSUFFICIENT_SPACE ? "inflates beyond its chunk" : "invalid deflate data");
    return made;
}

bool IsGzip(std::span<const char> bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[1]) == 0x8B;
}

QByteArray Gunzip(std::span<const char> compressed, const QString& what, qsizetype limit) {
    const qsizetype kLimit = std::clamp<qsizetype>(limit, 0, std::numeric_limits<int32_t>::max() - 64);
    QByteArray out;
    // One byte of room beyond the limit tells "exactly the limit" from "more".
    out.resize(static_cast<qsizetype>(
        std::min<size_t>(std::max<size_t>(compressed.size() * 4, 4096), std::min<size_t>(1 << 26, kLimit + 1))));
    qsizetype produced = 0;
    size_t consumed = 0;
    // One inflate stream per gzip member; members follow each other back to back.
    while (consumed < compressed.size()) {
        const auto rest = compressed.subspan(consumed);
        if (consumed > 0 && !IsGzip(rest)) break;  // trailing bytes after the last member
        Stream z(16 + MAX_WBITS);
        z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
        z->avail_in = static_cast<uInt>(std::min<size_t>(rest.size(), std::numeric_limits<uInt>::max()));
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            if (produced > kLimit) TooLarge(what, kLimit);
            if (produced == out.size()) out.resize(std::min<qsizetype>(out.size() * 2, kLimit + 1));
            z->next_out = reinterpret_cast<Bytef*>(out.data() + produced);
            z->avail_out = static_cast<uInt>(out.size() - produced);
            rc = inflate(z.get(), Z_NO_FLUSH);
            produced = out.size() - static_cast<qsizetype>(z->avail_out);
            if (rc == Z_BUF_ERROR && z->avail_in == 0)
                throw Platform::EndOfStream(QStringLiteral("Compressed data in '%1' ends early.").arg(what));
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) Damaged(what, z->msg);
        }
        consumed += rest.size() - z->avail_in;
    }
    if (produced > kLimit) TooLarge(what, kLimit);
    out.truncate(produced);
    out.squeeze();
    return out;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::Inflate
