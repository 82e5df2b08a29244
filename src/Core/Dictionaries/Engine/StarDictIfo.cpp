/*
 * Parses "key=value" text into a hash and derives a dictionary's name, word count, languages,
 * format and description from it. Parse fills the hash once; ToInfo and Description then read it
 * through Value, ValueOr and Int, which turn missing keys into defaults, so an incomplete text
 * still gives a usable result.
 */
#include "Core/Dictionaries/Engine/StarDictIfo.h"

#include "Core/Dictionaries/Engine/Languages.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace Lexiwand::Core::Dictionaries::Engine {

StarDictIfo StarDictIfo::Parse(const QString& text) {
    StarDictIfo ifo;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        const qsizetype equals = line.indexOf(u'=');
        // Drops lines without '=' and lines with an empty key. Only the first '=' splits, so
        // "description=a=b" keeps the value "a=b".
        if (equals <= 0) continue;
        ifo.m_values.insert(line.left(equals).toString(), line.mid(equals + 1).trimmed().toString());
    }
    return ifo;
}

std::optional<QString> StarDictIfo::Value(const QString& key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return *it;
}

int32_t StarDictIfo::Int(const QString& key) const {
    bool ok = false;
    const int value = ValueOr(key).trimmed().toInt(&ok, 10);
    // A number too large for int also fails to parse and gives 0.
    return ok ? value : 0;
}

DictionaryInfo StarDictIfo::ToInfo(const QString& key, const QString& ifoFileName) const {
    DictionaryInfo info;
    info.Name = Value(QStringLiteral("bookname")).value_or(key);
    // Summed in 64 bits: two counts of 2000000000 make 4000000000, which is then clamped to
    // 2147483647 instead of wrapping.
    const int64_t words = int64_t(Int(QStringLiteral("wordcount"))) + Int(QStringLiteral("synwordcount"));
    info.WordCount = static_cast<int32_t>(
        std::clamp<int64_t>(words, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    std::tie(info.LangFrom, info.LangTo) = Languages::FromNames({info.Name, ifoFileName});
    info.Description = Description();
    const QString sequence = SameTypeSequence();
    // A single type such as "m" gives "stardict-m"; "tm" or no type gives plain "stardict".
    info.Format = sequence.size() == 1 ? QStringLiteral("stardict-") + sequence : QStringLiteral("stardict");
    return info;
}

QString StarDictIfo::Description() const {
    static const std::pair<const char*, const char*> kLines[] = {
        {"author", "Author"}, {"email", "E-mail"}, {"website", "Website"}, {"date", "Date"}};
    QString text;
    for (const auto& [key, label] : kLines) {
        const QString value = ValueOr(QLatin1String(key));
        if (!value.isEmpty()) text += QLatin1String(label) + QLatin1String(": ") + value + u'\n';
    }
    QString description = ValueOr(QStringLiteral("description"));
    if (!description.isEmpty()) {
        // The text spells line breaks and tabs as a backslash and a letter.
        description.replace(QLatin1String("\\n"), QLatin1String("\n")).replace(QLatin1String("\\t"), QLatin1String("\t"));
        // This newline leaves a blank line after the author lines; without them, the final trim
        // removes it.
        text += u'\n' + description;
    }
    return text.trimmed();
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
