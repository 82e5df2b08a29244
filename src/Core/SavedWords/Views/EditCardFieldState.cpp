/*
 * Turns a card view model into the marks of each editor field, driven by one static table of field
 * kinds. StateOf combines the card's autofilled and missing lists with the fetch that fills the
 * field and with the text ValueOf reads. DependsOn tells a caller which property changes call for
 * asking StateOf or ValueOf again. The table is built once and never altered, so pointers into it
 * can be kept.
 */
#include "Core/SavedWords/Views/EditCardFieldState.h"

#include <algorithm>

namespace Lexiwand::Core::SavedWords::Views {

using Models::AiFilledField;
using Models::RequiredField;
using Fetch = EditCardFieldKind::Fetch;

namespace {
// No value, an empty string and white space alone all count as blank.
bool IsBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

template <typename T>
bool Contains(const std::vector<T>& values, T value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}
}  // namespace

const std::vector<EditCardFieldKind>& EditCardFieldKind::All() {
    // A row without a fourth entry is filled by the dictionary fetch, the default of FilledBy. An
    // empty second or third entry means the field can never be marked as autofilled or as missing.
    static const std::vector<EditCardFieldKind> all{
        {QStringLiteral("DictionaryForm"), AiFilledField::DictionaryForm, RequiredField::DictionaryForm},
        {QStringLiteral("WordTranslation"), AiFilledField::WordTranslation, {}},
        {QStringLiteral("ContextTranslation"), AiFilledField::ContextTranslation, RequiredField::ContextTranslation,
         Fetch::Translation},
        {QStringLiteral("Definition"), AiFilledField::Definition, RequiredField::Definition},
        {QStringLiteral("Synonyms"), AiFilledField::Synonyms, {}},
        {QStringLiteral("Language"), {}, RequiredField::Language},
        {QStringLiteral("CefrLevel"), AiFilledField::CefrLevel, {}},
        {QStringLiteral("PartOfSpeech"), AiFilledField::PartOfSpeech, {}},
        {QStringLiteral("Gender"), AiFilledField::Gender, {}},
        {QStringLiteral("Article"), AiFilledField::Article, {}},
        {QStringLiteral("Forms"), AiFilledField::Forms, {}},
        {QStringLiteral("Inflection"), AiFilledField::Inflection, {}},
        {QStringLiteral("Parts"), AiFilledField::Parts, {}},
        {QStringLiteral("UsageLabels"), AiFilledField::UsageLabels, {}},
        {QStringLiteral("Ipa"), AiFilledField::Ipa, {}},
        {QStringLiteral("Reading"), AiFilledField::Reading, {}},
        {QStringLiteral("Transliteration"), AiFilledField::Transliteration, {}},
    };
    return all;
}

// The match is exact and case-sensitive. The pointer stays valid for the whole run because it
// points into the static table; an unknown name, such as "Explanation", gives null.
const EditCardFieldKind* EditCardFieldKind::Find(const QString& name) {
    for (const EditCardFieldKind& kind : All())
        if (kind.Name == name) return &kind;
    return nullptr;
}

std::optional<QString> EditCardFieldKind::ValueOf(const ViewModels::CardViewModel& vm) const {
    using Getter = std::optional<QString> (ViewModels::CardViewModel::*)() const;
    // A kind added to All needs a getter here too. Without one ValueOf returns nothing, StateOf
    // takes the field for blank, and it would show as loading for the whole length of its fetch.
    static const std::vector<std::pair<QString, Getter>> getters{
        {QStringLiteral("DictionaryForm"), &ViewModels::CardViewModel::DictionaryForm},
        {QStringLiteral("WordTranslation"), &ViewModels::CardViewModel::WordTranslation},
        {QStringLiteral("ContextTranslation"), &ViewModels::CardViewModel::ContextTranslation},
        {QStringLiteral("Definition"), &ViewModels::CardViewModel::Definition},
        {QStringLiteral("Synonyms"), &ViewModels::CardViewModel::Synonyms},
        {QStringLiteral("CefrLevel"), &ViewModels::CardViewModel::CefrLevel},
        {QStringLiteral("PartOfSpeech"), &ViewModels::CardViewModel::PartOfSpeech},
        {QStringLiteral("Gender"), &ViewModels::CardViewModel::Gender},
        {QStringLiteral("Article"), &ViewModels::CardViewModel::Article},
        {QStringLiteral("Forms"), &ViewModels::CardViewModel::Forms},
        {QStringLiteral("Inflection"), &ViewModels::CardViewModel::Inflection},
        {QStringLiteral("Parts"), &ViewModels::CardViewModel::Parts},
        {QStringLiteral("UsageLabels"), &ViewModels::CardViewModel::UsageLabels},
        {QStringLiteral("Ipa"), &ViewModels::CardViewModel::Ipa},
        {QStringLiteral("Reading"), &ViewModels::CardViewModel::Reading},
        {QStringLiteral("Transliteration"), &ViewModels::CardViewModel::Transliteration},
    };
    // The language has no row above because its value is read under another property name,
    // LanguageTag.
    if (Name == u"Language") return vm.LanguageTag();
    for (const auto& [name, getter] : getters)
        if (name == Name) return (vm.*getter)();
    return std::nullopt;
}

// With the dictionary fetch running, a blank "Definition" is loading; as soon as it has text it no
// longer is, even if the fetch goes on for other fields. "ContextTranslation" ignores that fetch
// and waits for the translation fetch instead.
EditCardFieldState EditCardFieldKind::StateOf(const ViewModels::CardViewModel& vm) const {
    EditCardFieldState state;
    const auto missing = vm.MissingFields();
    if (AiFilled) state.IsAiFilled = Contains(vm.AiFilledFields(), *AiFilled);
    if (Required) state.IsMissing = Contains(missing, *Required);
    const bool fetching = FilledBy == Fetch::Dictionary    ? vm.IsFetchingDictionaryData()
                          : FilledBy == Fetch::Translation ? vm.IsFetchingTranslation()
                                                           : false;
    // The language is never blank (an undetermined card says "und"): it waits on the fetch only
    // while the card counts it as missing.
    state.IsLoading = fetching && (Name == u"Language" ? Contains(missing, RequiredField::Language) : IsBlank(ValueOf(vm)));
    return state;
}

// An empty name stands for a change of everything. The names in the list affect marks of more than
// one field, so every kind answers yes to them; the field's own name covers its value.
bool EditCardFieldKind::DependsOn(const QString& propertyName) const {
    static const QStringList marks{QStringLiteral("AiFilledFields"), QStringLiteral("MissingFields"),
                                   QStringLiteral("IsIncomplete"), QStringLiteral("IsFetchingDictionaryData"),
                                   QStringLiteral("IsFetchingTranslation")};
    return propertyName.isEmpty() || propertyName == Name || marks.contains(propertyName) ||
           (Name == u"Language" && propertyName == u"LanguageTag");
}

CropDialogSize CropDialogSize::For(QSize root) {
    // A root of 1200 by 800 gives a width of 960, since 1120 is over the limit, and a cropper
    // height of 500. A root of 800 by 500 gives 720, and 280 because 200 is under the minimum. A
    // height of 1200 would give 900 and is held at 640.
    return {std::min(960, root.width() - 80), std::clamp(root.height() - 300, 280, 640)};
}

}  // namespace Lexiwand::Core::SavedWords::Views
