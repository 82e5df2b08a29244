/*
 * Hands out the lines of a file as bytes and decodes chosen pieces to UTF-16. The constructor maps
 * the file, or reads it whole if mapping fails; either way m_data and m_size describe the content.
 * NextLine returns views into that memory and moves m_position on, so the views are valid only
 * while this object lives. Decode writes into the caller's buffer.
 */
#include "Core/Segmentation/Chinese/ModelTextFile.h"

#include "Platform/Exceptions.h"

#include <cstring>

namespace Lexiwand::Core::Segmentation::Chinese {

ModelTextFile::ModelTextFile(QString path) : m_path(std::move(path)), m_file(m_path) {
    if (!m_file.open(QIODevice::ReadOnly)) {
        if (!m_file.exists()) throw Platform::FileNotFound(QStringLiteral("'%1' does not exist.").arg(m_path));
        throw Platform::IoError(QStringLiteral("Cannot read '%1': %2").arg(m_path, m_file.errorString()));
    }
    m_size = m_file.size();
    // An empty file is not mapped: m_data stays null and the first NextLine returns false.
    if (m_size > 0) {
        m_data = reinterpret_cast<const char*>(m_file.map(0, m_size));
        if (!m_data) {
            m_read = m_file.readAll();
            if (m_file.error() != QFileDevice::NoError)
                throw Platform::IoError(QStringLiteral("Cannot read '%1': %2").arg(m_path, m_file.errorString()));
            m_data = m_read.constData();
            // Taken again from what was really read, since m_data now points into m_read.
            m_size = m_read.size();
        }
    }
    if (m_size >= 3 && QByteArrayView(m_data, 3) == "\xEF\xBB\xBF") m_position = 3;
}

ModelTextFile::~ModelTextFile() = default;

bool ModelTextFile::NextLine(QByteArrayView& line) {
    // The position can end one past m_size when the last line has no ending, hence >=. A final
    // line ending adds no empty line: "a\n" is one line.
    if (m_position >= m_size) return false;
    const char* const begin = m_data + m_position;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', m_size - m_position));
    qsizetype end = newline ? newline - m_data : m_size;
    // The search for CR stops at the LF already found. In "a\r\nb" the line ends at 1, the CR LF
    // step moves end to 2, and the next line starts at 3.
    if (const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', end - m_position))) end = cr - m_data;
    line = QByteArrayView(m_data + m_position, end - m_position);
    if (end + 1 < m_size && m_data[end] == '\r' && m_data[end + 1] == '\n') ++end;
    m_position = end + 1;
    ++m_lineNumber;
    return true;
}

char16_t* ModelTextFile::Decode(QByteArrayView utf8, char16_t* out) {
    // Well-formed UTF-8 is decoded here: a decoder call per short field costs more than the field.
    // Anything else goes to Qt's decoder, which replaces what is malformed.
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = in + utf8.size();
    // The bounds test comes first, so a sequence cut off at the end of the field falls through to
    // the last branch instead of being read past the end.
    const auto continuation = [&](qsizetype k) { return in + k < end && (in[k] & 0xC0) == 0x80; };
    char16_t* const start = out;
    while (in < end) {
        const unsigned char b = *in;
        // The ranges of the branches refuse overlong forms, encoded surrogates and values above
        // U+10FFFF. As an example, E4 B8 AD gives 0x4000 | 0xE00 | 0x2D, which is U+4E2D.
        if (b < 0x80) {
            *out++ = b;
            in += 1;
        } else if (b >= 0xC2 && b < 0xE0 && continuation(1)) {
            *out++ = char16_t((b & 0x1F) << 6 | (in[1] & 0x3F));
            in += 2;
        } else if (b >= 0xE0 && b < 0xF0 && continuation(1) && continuation(2) && (b != 0xE0 || in[1] >= 0xA0) &&
                   (b != 0xED || in[1] < 0xA0)) {
            *out++ = char16_t((b & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F));
            in += 3;
        } else if (b >= 0xF0 && b < 0xF5 && continuation(1) && continuation(2) && continuation(3) &&
                   (b != 0xF0 || in[1] >= 0x90) && (b != 0xF4 || in[1] < 0x90)) {
            const char32_t c = (b & 0x07) << 18 | (in[1] & 0x3F) << 12 | (in[2] & 0x3F) << 6 | (in[3] & 0x3F);
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
            in += 4;
        } else {
            // Decodes the whole field again from start, overwriting the units already written for
            // its valid beginning.
            return reinterpret_cast<char16_t*>(m_decoder.appendToBuffer(reinterpret_cast<QChar*>(start), utf8));
        }
    }
    return out;
}

}  // namespace Lexiwand::Core::Segmentation::Chinese
