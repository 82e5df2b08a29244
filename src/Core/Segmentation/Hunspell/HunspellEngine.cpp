/*
 * Stems one word at a time with Hunspell, translating between Qt's UTF-16 strings and the byte
 * encoding the dictionary declares. The constructor checks both files, loads them and settles the
 * encoding, which stays fixed from then on. A stem request then runs encode, analyze, stem,
 * decode, with just the two Hunspell calls under the mutex. Failed conversions come back as empty
 * strings, which callers see as "no stem".
 */
#include "Core/Segmentation/Hunspell/HunspellEngine.h"

#include "Platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <hunspell/hunspell.hxx>
#include <unicode/ucnv.h>

namespace Lexiwand::Core::Segmentation::Hunspell {

namespace {
void RequireReadable(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        throw Platform::FileNotFound(QStringLiteral("The Hunspell file '%1' is missing or unreadable.").arg(path));
}

// Converts between UTF-16 and a legacy charset with ICU; one converter per call keeps it thread-safe.
std::string FromUtf16(const QString& text, const QString& charset) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.toLatin1().constData(), &status);
    if (U_FAILURE(status)) return {};
    // Four bytes per UTF-16 unit plus room for a terminator: a 5-unit word gets 24 bytes. If a
    // charset needed more, ICU would set a failure status and the word would convert to an empty
    // string.
    std::string out(static_cast<size_t>(text.size()) * 4 + 4, '\0');
    const int32_t length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                           reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) return {};
    // Cuts the buffer to the bytes written, since the unused tail is NUL characters that would
    // otherwise be part of the string.
    out.resize(static_cast<size_t>(length));
    return out;
}

QString ToUtf16(const std::string& bytes, const QString& charset) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.toLatin1().constData(), &status);
    if (U_FAILURE(status)) return {};
    // Sized for one UTF-16 unit per input byte, plus a terminator.
    std::u16string out(bytes.size() + 1, u'\0');
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                         bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) return {};
    return QString::fromUtf16(out.data(), length);
}
}  // namespace

HunspellEngine::HunspellEngine(const QString& affixPath, const QString& dictionaryPath) {
    // Checked before Hunspell gets the paths, so that a missing file surfaces as an exception
    // naming it.
    RequireReadable(affixPath);
    RequireReadable(dictionaryPath);
    m_hunspell = std::make_unique<::Hunspell>(QFile::encodeName(affixPath).constData(),
                                              QFile::encodeName(dictionaryPath).constData());
    m_encoding = QString::fromStdString(m_hunspell->get_dict_encoding());
    m_utf8 = m_encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
    if (!m_utf8) {
        UErrorCode status = U_ZERO_ERROR;
        // Opened only to prove that ICU knows the charset. Without this probe an unknown name
        // would make each conversion return an empty string, and the dictionary would seem to have
        // no stems at all.
        UConverter* converter = ucnv_open(m_encoding.toLatin1().constData(), &status);
        if (U_FAILURE(status))
            throw Platform::InvalidData(QStringLiteral("The Hunspell file '%1' uses the unknown encoding '%2'.")
                                            .arg(affixPath, m_encoding));
        ucnv_close(converter);
    }
}

// Defaulted here because the header only forward-declares ::Hunspell, and unique_ptr needs the
// complete type to delete it.
HunspellEngine::~HunspellEngine() = default;

std::string HunspellEngine::Encode(const QString& word) const {
    return m_utf8 ? word.toStdString() : FromUtf16(word, m_encoding);
}

QString HunspellEngine::Decode(const std::string& bytes) const {
    return m_utf8 ? QString::fromStdString(bytes) : ToUtf16(bytes, m_encoding);
}

QString HunspellEngine::Stem(const QString& word) {
    const std::string encoded = Encode(word);
    // Covers both an empty word and one whose conversion failed.
    if (encoded.empty()) return {};
    std::vector<std::string> stems;
    {
        // Encoding and decoding stay outside the lock: they read only members that no longer
        // change after construction.
        std::lock_guard lock(m_mutex);
        stems = m_hunspell->stem(m_hunspell->analyze(encoded));
    }
    return stems.empty() ? QString() : Decode(stems.front());
}

}  // namespace Lexiwand::Core::Segmentation::Hunspell
