/*
 * Feeds a JSON document to the tokenizer piece by piece and hides the seams. When the tokenizer
 * runs out before the document's end, Refill slides the unread tail to the front of the buffer,
 * loads more and starts a new tokenizer with the old one's state and the new offset. Because the
 * buffer moves, raw token views last only until the next Read. A document held in memory is a
 * single final piece and is never refilled.
 */
#include "Core/Dictionaries/Engine/JsonStream.h"

#include "Core/Dictionaries/Engine/RandomAccessFile.h"
#include "Platform/Exceptions.h"

#include <algorithm>
#include <cstring>

namespace Lexiwand::Core::Dictionaries::Engine {

// The tokenizer starts with no bytes, so the first Read goes straight to Refill; an empty file
// counts as final at once and fails as a document that ends early.
JsonStream::JsonStream(const QString& path)
    : m_file(std::make_unique<RandomAccessFile>(path)), m_length(m_file->Size()), m_tokenizer({}, m_length == 0) {
    m_buffer.resize(static_cast<size_t>(std::min(kBufferLength, std::max<int64_t>(m_length, 1))));
}

JsonStream::JsonStream(QByteArray bytes)
    : m_memory(std::move(bytes)), m_length(m_memory.size()), m_tokenizer(std::span<const char>(m_memory.constData(), static_cast<size_t>(m_memory.size())), true) {}

JsonStream::~JsonStream() = default;

bool JsonStream::Read() {
    for (;;) {
        if (m_tokenizer.Read()) return true;
        if (!m_file || m_bufferBase + m_bufferFilled >= m_length) return false;
        Refill();
    }
}

void JsonStream::Skip() {
    if (Kind() != JsonTokenKind::StartObject && Kind() != JsonTokenKind::StartArray) return;
    const int32_t depth = Depth();
    while (Read())
        if ((Kind() == JsonTokenKind::EndObject || Kind() == JsonTokenKind::EndArray) && Depth() == depth) return;
}

void JsonStream::Refill() {
    // Keep the bytes from the last token boundary on and read after them.
    const int64_t consumed = m_tokenizer.BytesConsumed();
    // With base 0, 1048576 bytes filled and 1048570 consumed, 6 bytes are kept and begin the next
    // piece.
    const int64_t keep = m_bufferBase + m_bufferFilled - consumed;
    if (keep >= static_cast<int64_t>(m_buffer.size())) {
        // One token fills the whole buffer: make room for it.
        if (static_cast<int64_t>(m_buffer.size()) >= kMaxTokenLength)
            throw Platform::InvalidData(QStringLiteral("A JSON token at byte %1 is too long.").arg(consumed));
        m_buffer.resize(m_buffer.size() * 2);
    }
    std::memmove(m_buffer.data(), m_buffer.data() + (consumed - m_bufferBase), static_cast<size_t>(keep));
    m_bufferBase = consumed;
    m_bufferFilled = keep;
    while (m_bufferFilled < static_cast<int64_t>(m_buffer.size()) && m_bufferBase + m_bufferFilled < m_length) {
        const int64_t read = m_file->ReadAt(m_bufferBase + m_bufferFilled, m_buffer.data() + m_bufferFilled,
                                            static_cast<int64_t>(m_buffer.size()) - m_bufferFilled);
        // Without this, a file that shrank after its size was taken would keep the loop spinning.
        if (read <= 0) throw Platform::EndOfStream(QStringLiteral("The file '%1' ended while it was read.").arg(m_file->Path()));
        m_bufferFilled += read;
    }
    const bool last = m_bufferBase + m_bufferFilled >= m_length;
    m_tokenizer = JsonTokenizer(std::span<const char>(m_buffer.data(), static_cast<size_t>(m_bufferFilled)), last,
                                m_tokenizer.CurrentState(), m_bufferBase);
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
