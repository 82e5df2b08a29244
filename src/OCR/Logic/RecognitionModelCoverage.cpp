#include "OCR/Logic/RecognitionModelCoverage.h"

#include "Glyphrake/Exceptions.h"
#include "Glyphrake/TextRecognizer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <memory>
#include <mutex>

namespace Lexiwand::OCR::Logic {

namespace {

constexpr char16_t kBasicLatin[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

struct Alphabet {
    const char* key;  // short code, or short code and script where one code has two
    bool latin;       // A–Z belong to it too
    const char16_t* letters;
};

// Lower-case letters only: a model that reads ä reads the language even when Ä is rarer in its
// training. Korean and Chinese name their most frequent syllables and characters; Traditional
// Chinese its most frequent forms that differ from the Simplified ones.
constexpr Alphabet kAlphabets[] = {
    {"en", true, u""},
    {"id", true, u""},
    {"la", true, u""},
    {"es", true, u"áéíóúñü"},
    {"fr", true, u"àâçéèêëîïôùûœ"},
    {"de", true, u"äöüß"},
    {"it", true, u"àèéìòù"},
    {"pt", true, u"áâãàçéêíóôõú"},
    {"tr", true, u"çğıöşü"},
    {"nl", true, u"éëï"},
    {"sv", true, u"åäö"},
    {"pl", true, u"ąćęłńóśźż"},
    {"da", true, u"æøå"},
    {"nb", true, u"æøå"},
    {"fi", true, u"äö"},
    {"cs", true, u"áčďéěíňóřšťúůýž"},
    {"ro", true, u"ăâîșț"},
    {"hu", true, u"áéíóöőúüű"},
    {"sk", true, u"áäčďéíĺľňóôŕšťúýž"},
    {"hr", true, u"čćđšž"},
    {"bs", true, u"čćđšž"},
    {"sr-Latn", true, u"čćđšž"},
    {"sl", true, u"čšž"},
    {"ru", false, u"абвгдежзийклмнопрстуфхцчшщъыьэюя"},
    {"bg", false, u"абвгдежзийклмнопрстуфхцчшщъьюя"},
    {"sr-Cyrl", false, u"абвгдђежзијклљмнњопрстћуфхцчџш"},
    {"el", false, u"αβγδεζηθικλμνξοπρστυφχψωάέήίόύώς"},
    {"ar", false, u"ابتثجحخدذرزسشصضطظعغفقكلمنهويةىءأإ"},
    {"ja", false,
     u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
     u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"},
    {"ko", false, u"이다는의에가하고을기지사리자한로서도를나"},
    {"zh-Hans", false, u"的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年"},
    {"zh-Hant", false, u"這個們說時國來為會對學與當點還後開發過種從現經動實長問題關應話頭見麼樣"},
};

const Alphabet* AlphabetOf(const Models::OcrLanguage& language) {
    const QString code = language.ShortCode();
    const QString withScript = code + u'-' + language.WindowsLanguage().Script();
    for (const Alphabet& alphabet : kAlphabets)
        if (withScript == QLatin1String(alphabet.key)) return &alphabet;
    for (const Alphabet& alphabet : kAlphabets)
        if (code == QLatin1String(alphabet.key)) return &alphabet;
    return nullptr;
}

using KeySet = QSet<QString>;

KeySet ToSet(const std::vector<std::u16string>& keys) {
    KeySet set;
    set.reserve(static_cast<qsizetype>(keys.size()));
    for (const std::u16string& key : keys) set.insert(QString::fromStdU16String(key));
    return set;
}

QString Missing(const Models::OcrLanguage& language, const KeySet& keys) {
    QString missing;
    for (const QChar letter : RecognitionModelCoverage::LettersOf(language))
        if (!keys.contains(QString(letter))) missing += letter;
    return missing;
}

// The keys of each character list read so far; a list that changed on disk is read again.
struct CachedKeys {
    qint64 size = -1;
    QDateTime modified;
    std::shared_ptr<const KeySet> keys;
};

std::shared_ptr<const KeySet> KeysOf(const QFileInfo& file) {
    static std::mutex mutex;
    static QHash<QString, CachedKeys> cache;
    const QString path = file.absoluteFilePath();
    {
        std::lock_guard lock(mutex);
        const auto it = cache.constFind(path);
        if (it != cache.cend() && it->size == file.size() && it->modified == file.lastModified()) return it->keys;
    }
    auto keys = std::make_shared<const KeySet>(ToSet(Glyphrake::TextRecognizer::LoadKeys(QFile::encodeName(path).toStdString())));
    std::lock_guard lock(mutex);
    cache.insert(path, {file.size(), file.lastModified(), keys});
    return keys;
}

}  // namespace

QString RecognitionModelCoverage::LettersOf(const Models::OcrLanguage& language) {
    const Alphabet* alphabet = AlphabetOf(language);
    if (!alphabet) return {};
    QString letters = QString::fromUtf16(alphabet->letters);
    if (alphabet->latin) letters.prepend(QString::fromUtf16(kBasicLatin));
    return letters;
}

QString RecognitionModelCoverage::MissingLetters(const Models::OcrLanguage& language,
                                                 const std::vector<std::u16string>& keys) {
    return Missing(language, ToSet(keys));
}

RecognitionModelCoverage::Coverage RecognitionModelCoverage::Check(const Models::OcrLanguage& language,
                                                                   const QString& modelsFolder) {
    Coverage coverage;
    const QFileInfo model(modelsFolder + QStringLiteral("/Recognition/") + language.RecognitionModelFile());
    const QFileInfo list(modelsFolder + QStringLiteral("/Dicts/") + language.CharacterListFile());
    // exists() follows links: a link whose target has gone counts as missing.
    if (language.RecognitionModelFile().isEmpty() || language.CharacterListFile().isEmpty() || !model.isFile() ||
        !list.isFile())
        return coverage;
    try {
        coverage.MissingLetters = Missing(language, *KeysOf(list));
        coverage.HasModel = true;
    } catch (const Glyphrake::FileNotFoundError&) {
        // Unreadable: no model to speak of.
    }
    return coverage;
}

}  // namespace Lexiwand::OCR::Logic
