#pragma once
// Deflate decoding of dictionary data: raw deflate chunks of dictzip files and whole gzip files.
// Thread-safe (no shared state).

#include <QByteArray>
#include <QString>

#include <span>

namespace Lexiwand::Core::Dictionaries::Engine::Inflate {

// Inflates raw deflate data (no zlib or gzip wrapper) into exactly `out.size()` bytes. Throws
// EndOfStream when the stream ends first and InvalidData when it is damaged; `what` names the file.
void RawExact(std::span<const char> compressed, std::span<char> out, const QString& what);

// Inflates a whole raw deflate stream of at most `out.size()` bytes into `out` in one pass (libdeflate:
// about twice zlib's speed, but no stopping early); the number of bytes it made. Throws InvalidData
// when the stream is damaged or makes more than `out.size()` bytes; `what` names the file.
size_t RawWhole(std::span<const char> compressed, std::span<char> out, const QString& what);

// True when the bytes begin with the gzip magic 0x1F 0x8B.
bool IsGzip(std::span<const char> bytes);

// The most a whole gzip source may inflate to: far above any real dictionary file kept whole in
// memory, and a bound on what a gzip bomb can make us allocate.
inline constexpr qsizetype kMaxWholeLength = qsizetype(1) << 30;

// Inflates a whole gzip stream, decoding concatenated members one after another. Throws
// InvalidData for damaged data, and as soon as the output passes `limit` bytes (at most 2 GiB);
// EndOfStream for a truncated stream.
QByteArray Gunzip(std::span<const char> compressed, const QString& what, qsizetype limit = kMaxWholeLength);

}  // namespace Lexiwand::Core::Dictionaries::Engine::Inflate
