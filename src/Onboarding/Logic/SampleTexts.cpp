/*
 * Picks a sentence, a writing direction and a font family for a language tag. The sentence comes
 * from a constant table searched twice, by whole tag and then by primary subtag, with the first
 * row as the last resort. Direction comes from QLocale and the font from prefix tests on the tag.
 * The three lookups are independent and share no mutable state.
 */
#include "Onboarding/Logic/SampleTexts.h"

#include <QLocale>
#include <array>

namespace Lexiwand::Onboarding::Logic {

namespace {
// The array's size is deduced from its rows, so a row can be added without updating a count. Where
// it is added matters: the first row of a language also serves that language's regions that have
// no row.
struct Sample {
    // Plain ASCII, which lets the lookups read it as Latin-1.
    const char* tag;
    // UTF-8 bytes, so it has to be converted with fromUtf8; reading it as Latin-1 would garble
    // everything outside ASCII.
    const char* sentence;
};

// One row per OCR language, in the order lookups by primary subtag see them.
constexpr std::array kSamples = {
    Sample{"en-US", "Morning. A beautiful day to be on the road, is it not?"},
    Sample{"en-GB", "Morning. A beautiful day to be on the road, is it not?"},
    Sample{"fr-FR", "Bonjour. Une bien belle journée pour prendre la route, non ?"},
    Sample{"fr-CA", "Bonjour. Une bien belle journée pour prendre la route, non ?"},
    Sample{"es-ES", "¡Buenos días! Un día muy bonito para el camino, ¿no es verdad?"},
    Sample{"es-MX", "¡Buenos días! Un día muy bonito para el camino, ¿no es verdad?"},
    Sample{"it-IT", "Buongiorno. Una bella giornata per mettersi in viaggio, no?"},
    Sample{"de-DE", "Morgen. Ein schöner Tag für die Reise, nicht wahr?"},
    Sample{"ja-JP", "おはよう。旅をするにはとてもいい天気だね、そう思わないかい？"},
    Sample{"ko-KR", "좋은 아침이야! 길을 떠나기에 참 좋은 날이지, 안 그런가?"},
    Sample{"ru-RU", "Утро доброе. Хороший день для дороги, не правда ли?"},
    Sample{"tr-TR", "Günaydın. Yolculuk için çok güzel bir gün, öyle değil mi?"},
    Sample{"ar-SA", "صباح الخير! إنه يوم جميل جداً للسفر على الطريق، أليس كذلك؟"},
    Sample{"pt-PT", "Bom dia! Um belo dia para andar pela estrada, não é verdade?"},
    Sample{"pt-BR", "Bom dia! Um belo dia para andar pela estrada, não é verdade?"},
    Sample{"da-DK", "Godmorgen. En smuk dag at være på vejen, ikke sandt?"},
    Sample{"bg-BG", "Добро утро. Много хубав ден за път, не е ли така?"},
    Sample{"bs-LATN-BA", "Dobro jutro. Baš je lijep dan za biti na putu, zar ne?"},
    Sample{"cs-CZ", "Dobré ráno. Dnes je krásný den na cestu, nemám pravdu?"},
    Sample{"el-GR", "Καλημέρα! Όμορφη μέρα για ταξίδι στον δρόμο, έτσι δεν είναι;"},
    Sample{"fi-FI", "Hyvää huomenta. Kaunis päivä olla matkalla, eikö totta?"},
    Sample{"hr-HR", "Dobro jutro. Baš je lijep dan za biti na putu, zar ne?"},
    Sample{"hu-HU", "Jó reggelt! Igazán szép nap ez ma az útra, nem igaz?"},
    Sample{"nb-NO", "God morgen. En fin dag å være på veien, ikke sant?"},
    Sample{"nl-NL", "Goedemorgen. Een mooie dag om op pad te zijn, nietwaar?"},
    Sample{"pl-PL", "Dzień dobry. Naprawdę piękny dzień na drogę, czyż nie?"},
    Sample{"ro-RO", "Bună dimineața! Ce zi frumoasă pentru a fi la drum, nu-i așa?"},
    Sample{"sk-SK", "Dobré ráno. Dnes je krásny deň na cestu, nie je tak?"},
    Sample{"sl-SI", "Dobro jutro. Danes je res lep dan za biti na poti, kajne?"},
    Sample{"sr-CYRL-RS", "Добро јутро. Баш је леп дан да се буде на путу, зар не?"},
    Sample{"sr-LATN-RS", "Dobro jutro. Baš je lep dan da se bude na putu, zar ne?"},
    Sample{"sv-SE", "God morgon. En vacker dag att vara på vägen, inte sant?"},
    Sample{"zh-CN", "早上好！今天天气真好，正是赶路的好日子，你说是不是？"},
    Sample{"zh-HK", "早安！今天天氣真好，正是趕路的好日子，你說是不是？"},
    Sample{"zh-TW", "早安！今天天氣真好，正是趕路的好日子，你說是不是？"},
    Sample{"la", "Salve! Nonne pulcher dies est ad iter per viam faciendum?"},
    Sample{"id", "Selamat pagi! Hari yang indah untuk perjalanan, bukan begitu?"},
};

// A tag without a hyphen comes back whole, so "la" and "id" match in the subtag pass too.
QString PrimarySubtag(const QString& tag) { return tag.section(u'-', 0, 0); }
}  // namespace

QString SampleTexts::ForLanguage(const QString& languageTag) {
    // This pass is case-sensitive: a tag reaches its own regional row only when spelled as in the
    // table.
    for (const Sample& sample : kSamples)
        if (QLatin1String(sample.tag) == languageTag) return QString::fromUtf8(sample.sentence);
    const QString primary = PrimarySubtag(languageTag);
    // "fr-BE" has no row, so its subtag "fr" stops at "fr-FR", the first French one.
    for (const Sample& sample : kSamples)
        if (PrimarySubtag(QLatin1String(sample.tag)).compare(primary, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(sample.sentence);
    // An empty or unlisted tag ends here, so the "en-US" row has to stay first.
    return QString::fromUtf8(kSamples.front().sentence);
}

bool SampleTexts::IsRightToLeft(const QString& languageTag) {
    const QLocale locale(languageTag);
    // An unknown tag gives the C locale, which is left to right.
    return locale.language() != QLocale::C && locale.textDirection() == Qt::RightToLeft;
}

QString SampleTexts::FontFamilyFor(const QString& languageTag) {
    // Lower-casing once lets the tests below use lower-case literals for any spelling of the tag.
    const QString tag = languageTag.toLower();
    if (tag.startsWith(QLatin1String("ja"))) return QStringLiteral("Noto Sans CJK JP");
    if (tag.startsWith(QLatin1String("ko"))) return QStringLiteral("Noto Sans CJK KR");
    // The Traditional Chinese tags must be tested before the general "zh" prefix, which would
    // match them as well. "zh-Hant-MO" is caught by its script part, while "zh-CN" falls through
    // to the next test.
    if (tag == QLatin1String("zh-hk") || tag == QLatin1String("zh-tw") || tag.startsWith(QLatin1String("zh-hant")))
        return QStringLiteral("Noto Sans CJK TC");
    if (tag.startsWith(QLatin1String("zh"))) return QStringLiteral("Noto Sans CJK SC");
    return {};
}

}  // namespace Lexiwand::Onboarding::Logic
