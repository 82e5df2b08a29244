/*
 * Translates grammar columns between stored keys and display texts. Towards display, a column is
 * split at the separator, each part is looked up through a cache of one loader's texts, and the
 * parts are joined again. Towards storage, a reverse table, built once per vocabulary from the
 * loader's keys, maps texts to keys, and the result is kept only if it translates back to the same
 * text. Vocabularies made without a loader share one cache.
 */
#include "Core/SavedWords/Models/GrammarTerms.h"

#include "Platform/AppHandles.h"
#include "Utils/Gateway/GatewayEnums.h"

namespace Lexiwand::Core::SavedWords::Models {

namespace {
const QString kSeparator = QStringLiteral(", ");
}

class GrammarTerms::Texts {
public:
    // The loader is not owned and must outlive this object. Null is resolved to the application's
    // loader at each use, so the static vocabularies below can be constructed without asking for
    // it.
    explicit Texts(const Platform::ResourceLoader* loader) : m_loader(loader) {}

    const Platform::ResourceLoader& Loader() const {
        return m_loader ? *m_loader : Platform::AppHandles::ResourceLoader();
    }
    QString Get(const QString& key) {
        {
            std::lock_guard lock(m_mutex);
            auto it = m_cache.constFind(key);
            if (it != m_cache.constEnd()) return *it;
        }
        // The text is fetched outside the lock, so a slow load holds up no other thread. Two
        // threads may then fetch the same key, and the second insert just overwrites the first.
        const QString text = Loader().GetString(key);
        std::lock_guard lock(m_mutex);
        m_cache.insert(key, text);
        return text;
    }
    QString Translate(const QString& part) {
        // Tests the prefixes of all vocabularies, not just one, so a key from another vocabulary
        // is translated too. A prefix alone makes a key here; when the loader has no text for it,
        // the part is returned as it stands.
        if (!IsKey(part, AllPrefixes())) return part;
        const QString text = Get(part);
        return text.isEmpty() ? part : text;
    }
    Text Localize(const Text& text) {
        if (!text) return std::nullopt;
        QStringList parts = text->split(kSeparator);
        for (QString& part : parts) part = Translate(part);
        return parts.join(kSeparator);
    }

private:
    const Platform::ResourceLoader* m_loader;
    std::mutex m_mutex;
    QHash<QString, QString> m_cache;
};

const GrammarTerms GrammarTerms::PartOfSpeech({QStringLiteral("PartOfSpeech_")});
const GrammarTerms GrammarTerms::Gender({QStringLiteral("GrammaticalGender_")});
// Takes two prefixes, because the keys made by Key start with "Grammar_" and belong to this
// vocabulary as well.
const GrammarTerms GrammarTerms::Inflection({QStringLiteral("InflectionValue_"), QStringLiteral("Grammar_")});
const GrammarTerms GrammarTerms::UsageLabels({QStringLiteral("UsageLabel_")});

const QStringList& GrammarTerms::AllPrefixes() {
    static const QStringList prefixes = {QStringLiteral("PartOfSpeech_"), QStringLiteral("GrammaticalGender_"),
                                         QStringLiteral("InflectionValue_"), QStringLiteral("UsageLabel_"),
                                         QStringLiteral("Grammar_")};
    return prefixes;
}

std::shared_ptr<GrammarTerms::Texts> GrammarTerms::AppTexts() {
    static const auto texts = std::make_shared<Texts>(nullptr);
    return texts;
}

GrammarTerms::GrammarTerms(QStringList prefixes, const Platform::ResourceLoader* loader)
    : m_prefixes(std::move(prefixes)), m_texts(loader ? std::make_shared<Texts>(loader) : AppTexts()) {}

QString GrammarTerms::Key(const QString& category, OCR::Models::GrammarFeature feature) {
    return QStringLiteral("Grammar_") + category + u'_' + QString::fromLatin1(OCR::Models::GrammarFeatureName(feature));
}

GrammarTerms::Text GrammarTerms::Join(const std::optional<QStringList>& items) {
    // An empty list becomes null rather than an empty text, so the column reads as absent.
    if (!items || items->isEmpty()) return std::nullopt;
    return items->join(kSeparator);
}

bool GrammarTerms::IsKey(const QString& text, const QStringList& prefixes) {
    for (const QString& prefix : prefixes)
        if (text.startsWith(prefix)) return true;
    return false;
}

GrammarTerms::Text GrammarTerms::Localize(const Text& text) { return AppTexts()->Localize(text); }

QString GrammarTerms::Translate(const QString& part) { return AppTexts()->Translate(part); }

GrammarTerms::Text GrammarTerms::LocalizeWith(const Text& text) const { return m_texts->Localize(text); }

const QHash<QString, QString>& GrammarTerms::KeysByTranslation() const {
    std::call_once(m_keysBuilt, [this] {
        QSet<QString> shared;
        for (const QString& key : m_texts->Loader().Keys()) {
            if (!IsKey(key, m_prefixes)) continue;
            const QString text = m_texts->Get(key);
            // Remembers ambiguous texts for good. Without the set, a third key with the same text
            // would find the entry gone and be inserted as if it were the only one.
            if (text.isEmpty() || shared.contains(text)) continue;
            // A text two keys share stands for neither.
            if (m_keysByTranslation.remove(text) > 0) {
                shared.insert(text);
                continue;
            }
            m_keysByTranslation.insert(text, key);
        }
    });
    return m_keysByTranslation;
}

GrammarTerms::Text GrammarTerms::Tokenize(const Text& text) const {
    if (!text || text->isEmpty()) return text;
    const auto& keys = KeysByTranslation();
    QStringList parts = text->split(kSeparator);
    // Matches whole parts exactly, case included; a part without an entry stays as typed.
    for (QString& part : parts) part = keys.value(part, part);
    const QString joined = parts.join(kSeparator);
    // Guards against text that would read differently afterwards. If "noun" is the text of
    // PartOfSpeech_Noun, "noun, foo" becomes "PartOfSpeech_Noun, foo" and translates back. A typed
    // "PartOfSpeech_Noun" would come back as "noun", so the whole text is then returned
    // unconverted.
    return LocalizeWith(joined) == *text ? Text(joined) : text;
}

QStringList GrammarTerms::Names(const QString& typeName, const QStringList& memberNames) {
    QStringList names{QString()};
    for (const QString& member : memberNames) names << typeName + u'_' + member;
    return names;
}

const QStringList& GrammarTerms::PartOfSpeechNames() {
    static const QStringList names = [] {
        QStringList members;
        // Walks the numeric range, so the values from Noun to Affix must be contiguous; a member
        // added after Affix is not listed until this bound moves.
        for (int v = int(Utils::Gateway::PartOfSpeech::Noun); v <= int(Utils::Gateway::PartOfSpeech::Affix); ++v)
            members << Utils::Gateway::EnumMemberName(Utils::Gateway::PartOfSpeech(v));
        return Names(QStringLiteral("PartOfSpeech"), members);
    }();
    return names;
}

const QStringList& GrammarTerms::GenderNames() {
    static const QStringList names = [] {
        QStringList members;
        for (int v = int(Utils::Gateway::GrammaticalGender::Masculine);
             v <= int(Utils::Gateway::GrammaticalGender::Neuter); ++v)
            members << Utils::Gateway::EnumMemberName(Utils::Gateway::GrammaticalGender(v));
        return Names(QStringLiteral("GrammaticalGender"), members);
    }();
    return names;
}

}  // namespace Lexiwand::Core::SavedWords::Models
