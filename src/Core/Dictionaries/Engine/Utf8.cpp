/*
 * Converts between UTF-8 and Qt's UTF-16 strings and lower-cases single code points. Decode calls
 * DecodeOne repeatedly, advancing by the length it returns, which is at least 1, so the loop ends
 * on malformed input too. AppendEncoded goes the other way, joining surrogate pairs before
 * encoding.
 */
#include "Core/Dictionaries/Engine/Utf8.h"

#include "Helpers/Utf8Append.h"

#include <QChar>

#include <unicode/uchar.h>

namespace Lexiwand::Core::Dictionaries::Engine::Utf8 {

Decoded DecodeOne(const unsigned char* b, size_t available) {
    const unsigned char lead = b[0];
    if (lead < 0x80) return {lead, 1};
    int need;
    char32_t cp;
    // Narrowed below for four lead bytes: E0 and F0 would otherwise admit overlong forms, ED
    // surrogates, and F4 values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return {kReplacement, 1};
    }
    int used = 1;
    for (int i = 0; i < need; ++i) {
        if (static_cast<size_t>(used) >= available) return {kReplacement, used};
        const unsigned char c = b[used];
        const bool ok = i == 0 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
        // The offending byte is not consumed and is decoded afresh by the next call: E2 41 gives
        // U+FFFD with length 1, then "A".
        if (!ok) return {kReplacement, used};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
        ++used;
    }
    return {cp, used};
}

void AppendEncoded(QStringView text, std::string& out) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = kReplacement;
        }
        Helpers::AppendUtf8(out, c);
    }
}

QString Decode(std::span<const char> bytes) {
    QString text;
    // Enough for any input: a sequence of up to three bytes yields one UTF-16 unit, and four bytes
    // yield two.
    text.reserve(static_cast<qsizetype>(bytes.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        const Decoded d = DecodeOne(p, left);
        if (d.codePoint < 0x10000) {
            text.append(QChar(static_cast<char16_t>(d.codePoint)));
        } else {
            text.append(QChar(QChar::highSurrogate(d.codePoint)));
            text.append(QChar(QChar::lowSurrogate(d.codePoint)));
        }
        p += d.length;
        left -= static_cast<size_t>(d.length);
    }
    return text;
}

char32_t FoldCase(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // ICU's simple mapping: Qt leaves characters with special (multi-character) mappings such as
    // U+0130 unchanged, where the simple mapping still lower-cases them.
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

}  // namespace Lexiwand::Core::Dictionaries::Engine::Utf8
