#pragma once
// The vocabulary of the four grammar columns of a card (PartOfSpeech, Gender, Inflection,
// UsageLabels). A column holds localised-string keys ("PartOfSpeech_Noun") joined with ", "; the
// editor shows their texts and parses what the user types back into keys. A part that is no key
// passes every operation unchanged, so free text survives.
//
// Threads: everything here is safe from any thread (tables built once under a lock).

#include "OCR/Models/GrammarFeature.h"
#include "Platform/ResourceLoader.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace Lexiwand::Core::SavedWords::Models {

class GrammarTerms {
public:
    using Text = std::optional<QString>;

    // The vocabularies of the program, reading texts from the application's resource loader.
    static const GrammarTerms PartOfSpeech;
    static const GrammarTerms Gender;
    static const GrammarTerms Inflection;
    static const GrammarTerms UsageLabels;
    static const QStringList& AllPrefixes();

    // A vocabulary over `loader`'s texts (null: the application's).
    GrammarTerms(QStringList prefixes, const Platform::ResourceLoader* loader = nullptr);

    const QStringList& Prefixes() const { return m_prefixes; }

    // "Grammar_" + category + "_" + the feature's member name.
    static QString Key(const QString& category, OCR::Models::GrammarFeature feature);
    // Null for a null or empty list; the items joined with ", " otherwise.
    static Text Join(const std::optional<QStringList>& items);
    static bool IsKey(const QString& text, const QStringList& prefixes);
    // Keys to display texts, part by part, with the application's texts.
    static Text Localize(const Text& text);
    // One key to its text (the part itself when it is no key or has no text).
    static QString Translate(const QString& part);
    // Display text back to keys, only when localising the keys gives exactly the text again.
    Text Tokenize(const Text& text) const;
    // Localize with this vocabulary's texts.
    Text LocalizeWith(const Text& text) const;

    // The choice list of an enumeration: "", then "<TypeName>_<Member>" for each member.
    static QStringList Names(const QString& typeName, const QStringList& memberNames);
    static const QStringList& PartOfSpeechNames();
    static const QStringList& GenderNames();

private:
    // Localised texts of one resource loader, cached per key.
    class Texts;
    static std::shared_ptr<Texts> AppTexts();
    const QHash<QString, QString>& KeysByTranslation() const;

    QStringList m_prefixes;
    std::shared_ptr<Texts> m_texts;
    mutable std::once_flag m_keysBuilt;
    mutable QHash<QString, QString> m_keysByTranslation;
};

}  // namespace Lexiwand::Core::SavedWords::Models
