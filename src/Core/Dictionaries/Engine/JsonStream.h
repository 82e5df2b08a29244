#pragma once
// A JSON document read token by token through a JsonTokenizer, either from a file streamed
// through one reused buffer (1 MiB, grown only for a token longer than that) or from bytes in
// memory. Offsets are positions in the whole document. Used by one thread.

#include "Core/Dictionaries/Engine/JsonTokenizer.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class RandomAccessFile;

class JsonStream {
public:
    static constexpr int64_t kBufferLength = 1 << 20;
    // The longest single token the stream holds in memory.
    static constexpr int64_t kMaxTokenLength = int64_t{1} << 30;

    // Streams the file at `path`; throws the file's open and read errors.
    explicit JsonStream(const QString& path);
    // Reads `bytes` (kept alive by the stream).
    explicit JsonStream(QByteArray bytes);
    ~JsonStream();

    // The next token; false at the end of the document. Throws InvalidData like JsonTokenizer.
    bool Read();
    // After StartObject or StartArray: reads up to its matching end; otherwise does nothing.
    void Skip();

    const JsonTokenizer& Token() const { return m_tokenizer; }
    JsonTokenKind Kind() const { return m_tokenizer.Kind(); }
    int32_t Depth() const { return m_tokenizer.Depth(); }
    // Length of the whole document in bytes.
    int64_t Length() const { return m_length; }

private:
    void Refill();

    std::unique_ptr<RandomAccessFile> m_file;
    QByteArray m_memory;
    std::vector<char> m_buffer;
    int64_t m_bufferBase = 0;   // document offset of m_buffer[0]
    int64_t m_bufferFilled = 0;
    int64_t m_length = 0;
    JsonTokenizer m_tokenizer;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
