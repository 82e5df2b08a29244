/*
 * Builds the fixed table of card fields a search looks through and finds a query within one of
 * them. All creates the table once, and Find and ValueSuggested hand out pointers into it. TryFind
 * takes one of three routes: the matcher for the language field, a direct read for stored columns,
 * and the getter for texts worked out on demand. Localised grammar texts and language names are
 * cached, since they are asked for again with each card.
 */
#include "Core/SavedWords/Search/CardField.h"

#include "Core/SavedWords/Models/GrammarTerms.h"
#include "Core/SavedWords/Models/LanguageTags.h"
#include "Core/SavedWords/Search/SearchText.h"
#include "Platform/AppHandles.h"
#include "Platform/Language.h"

#include <QHash>

#include <mutex>

namespace Lexiwand::Core::SavedWords::Search {

using Models::Card;
using Models::GrammarTerms;
using Models::LanguageTags;

namespace {
// The grammar keys of a field in the UI language. The texts are read once per process, so the
// answer for a stored text never changes; every search asks for it on every card.
std::optional<QString> Localized(const std::optional<QString>& keys) {
    if (!keys || keys->isEmpty()) return GrammarTerms::Localize(keys);
    // One table per thread needs no lock, at the price that each thread fills its own.
    thread_local QHash<QString, QString> localized;
    if (auto it = localized.constFind(*keys); it != localized.constEnd()) return *it;
    // Bounds the memory: at 4096 entries the table is emptied whole and fills again from the texts
    // still in use.
    if (localized.size() >= 4096) localized.clear();
    const auto text = GrammarTerms::Localize(keys);
    localized.insert(*keys, text.value_or(QString()));
    return text;
}
}  // namespace

CardField::CardField(QString name, Getter getter, bool shownInRow, Matcher matcher)
    : m_name(std::move(name)), m_getter(std::move(getter)), m_matcher(std::move(matcher)), m_shownInRow(shownInRow) {}

const QString& CardField::DisplayName() const {
    // Read on first use, so building the table does not need the resource loader. The field "app"
    // reads "SavedWords_SearchField_app".
    if (!m_displayName)
        m_displayName = Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("SavedWords_SearchField_") + m_name);
    return *m_displayName;
}

CardField* CardField::Stored(QString name, std::optional<QString> Card::*member, bool shownInRow) {
    // The column is recorded twice: the getter serves Get, and the member pointer lets TryFind
    // skip the getter. Both must name the same column.
    auto* field = new CardField(std::move(name), [member](const Card& c) { return c.*member; }, shownInRow);
    field->m_optionalColumn = member;
    return field;
}

CardField* CardField::Stored(QString name, QString Card::*member, bool shownInRow) {
    auto* field = new CardField(std::move(name), [member](const Card& c) { return std::optional<QString>(c.*member); },
                                shownInRow);
    field->m_column = member;
    return field;
}

bool CardField::TryFind(const Card& card, const QString& query, int& index, int& length) const {
    if (m_matcher) {
        // Set before the matcher is asked, so they hold the whole name even when the answer is
        // false; they mean a hit only together with true.
        index = 0;
        length = int(Get(card).value_or(QString()).size());
        return m_matcher(card, query);
    }
    // Every search reads every field of every card: stored texts are not copied for it.
    static const QString none;
    if (m_column) return SearchText::TryFind(card.*m_column, query, index, length);
    if (m_optionalColumn) {
        // Both sides of the choice below are const strings that already exist, so it yields a
        // reference and copies no text.
        const std::optional<QString>& text = card.*m_optionalColumn;
        return SearchText::TryFind(text ? *text : none, query, index, length);
    }
    return SearchText::TryFind(Get(card).value_or(QString()), query, index, length);
}

const std::vector<const CardField*>& CardField::All() {
    // C++ runs this initialiser once even when threads race for it. The fields are never deleted,
    // so their addresses stay valid for the life of the process.
    static const std::vector<const CardField*> all = [] {
        using Text = std::optional<QString>;
        // The generic member parameter lets overload resolution pick the Stored variant for a
        // plain or an optional column.
        const auto field = [](const char* name, auto member, bool shown = false) {
            return Stored(QString::fromLatin1(name), member, shown);
        };
        // No column pointer is set here: the card stores grammar keys, and a direct read would
        // search those instead of the localised words.
        const auto grammar = [](const char* name, Text Card::*member) {
            return new CardField(QString::fromLatin1(name), [member](const Card& c) { return Localized(c.*member); }, false);
        };
        // The names also form the resource keys in DisplayName and are looked up in
        // ValueSuggested, so a rename has to reach both. Only "lang" passes a matcher, and
        // IsLanguageField tests just that; a matcher on a second field would make it count as the
        // language field.
        return std::vector<const CardField*>{
            field("form", &Card::DictionaryForm, true),
            field("word", &Card::OriginalWord, true),
            field("translation", &Card::WordTranslation, true),
            field("reading", &Card::Reading),
            field("translit", &Card::Transliteration),
            field("ipa", &Card::Ipa),
            grammar("pos", &Card::PartOfSpeech),
            grammar("gender", &Card::Gender),
            field("cefr", &Card::CefrLevel),
            field("synonyms", &Card::Synonyms),
            grammar("inflection", &Card::Inflection),
            grammar("labels", &Card::UsageLabels),
            field("definition", &Card::Definition),
            new CardField(
                QStringLiteral("translated"),
                [](const Card& c) { return c.ContextTranslation ? Text(Card::VisibleText(*c.ContextTranslation)) : Text(); },
                false),
            field("app", &Card::ExecutableName),
            field("title", &Card::WindowTitle),
            new CardField(
                QStringLiteral("lang"), [](const Card& c) { return LanguageName(c.LanguageTag); }, false,
                [](const Card& c, const QString& query) { return IsLanguage(c.LanguageTag, query); }),
            new CardField(QStringLiteral("context"), [](const Card& c) { return Text(c.LongContext()); }, false),
        };
    }();
    return all;
}

const CardField* CardField::Find(const QString& name) {
    for (const CardField* field : All())
        if (field->Name().compare(name, Qt::CaseInsensitive) == 0) return field;
    return nullptr;
}

const std::vector<const CardField*>& CardField::ValueSuggested() {
    // Find answers null for an unknown name, so these names must stay in step with the table in
    // All.
    static const std::vector<const CardField*> fields = {Find(QStringLiteral("app")), Find(QStringLiteral("pos")),
                                                         Find(QStringLiteral("gender")), Find(QStringLiteral("cefr")),
                                                         Find(QStringLiteral("lang"))};
    return fields;
}

std::optional<QString> CardField::LanguageName(const QString& tag) {
    if (tag.isEmpty()) return std::nullopt;
    static std::mutex mutex;
    static QHash<QString, QString> names;
    // Tags that differ only in case share one entry.
    const QString key = tag.toLower();
    {
        // Held for the lookup only, not while the name is worked out. Two threads may therefore
        // both compute a missing name, and the later insert replaces the earlier one.
        std::lock_guard lock(mutex);
        if (auto it = names.constFind(key); it != names.constEnd()) return *it;
    }
    QString name;
    if (tag == u"und") {
        name = Platform::AppHandles::ResourceLoader().GetString(QStringLiteral("SavedWords_LanguageFilter_Undetermined"));
    } else {
        // The region is dropped first, so "en-US" and "en" get the same name, although each has
        // its own cache entry.
        const QString written = LanguageTags::ToWrittenLanguageTag(tag);
        name = Platform::Language::IsWellFormed(written) ? Platform::Language(written).DisplayName() : tag;
    }
    std::lock_guard lock(mutex);
    names.insert(key, name);
    return name;
}

bool CardField::IsLanguage(const QString& tag, const QString& query) {
    const auto name = LanguageName(tag);
    if (!name) return false;
    // The whole name has to match, not a part: "germ" does not find German.
    if (name->compare(query, Qt::CaseInsensitive) == 0) return true;
    // The written form is compared, so a card tagged "zh-hant-tw" answers to "zh-Hant" but not to
    // "zh", while "de-AT" answers to "de".
    return LanguageTags::ToWrittenLanguageTag(tag).compare(query, Qt::CaseInsensitive) == 0;
}

}  // namespace Lexiwand::Core::SavedWords::Search
