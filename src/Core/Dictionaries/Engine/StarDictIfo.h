#pragma once
// The ".ifo" description of a StarDict dictionary: "key=value" lines (keys case-sensitive, values
// trimmed, a later line replacing an earlier one) and what the reader derives from them.

#include "Core/Dictionaries/Engine/DictionaryInfo.h"

#include <QHash>
#include <QString>

#include <optional>

namespace Lexiwand::Core::Dictionaries::Engine {

class StarDictIfo {
public:
    static StarDictIfo Parse(const QString& text);

    std::optional<QString> Value(const QString& key) const;
    QString ValueOr(const QString& key) const { return Value(key).value_or(QString()); }
    // An integer value (C locale, white space around and a sign allowed); 0 when absent or bad.
    int32_t Int(const QString& key) const;

    // True when offsets in the ".idx" are 8 bytes ("idxoffsetbits" exactly "64").
    bool Has64BitOffsets() const { return ValueOr(QStringLiteral("idxoffsetbits")) == u"64"; }
    QString SameTypeSequence() const { return ValueOr(QStringLiteral("sametypesequence")); }

    // The dictionary's description: bookname (or the key), word and synonym counts, languages from
    // a "(xx-yy)" pair in the name or the .ifo file name, the author lines and description text.
    DictionaryInfo ToInfo(const QString& key, const QString& ifoFileName) const;
    QString Description() const;

private:
    QHash<QString, QString> m_values;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
