/*
 * Creates cards, either fresh or from a database row, and derives from their fields what is not
 * stored: the plain text of the context, the list of missing fields and the first resource of a
 * kind. The plain text is kept beside the HTML it came from, and comparing that HTML with the
 * card's decides whether it still holds, so an edit of LongContextHtml needs no extra call.
 */
#include "Core/SavedWords/Models/Card.h"

#include "Helpers/PackageHelper.h"
#include "Lookups/Logic/HtmlTags.h"
#include "Helpers/HtmlCharacterReferences.h"
#include "Sql/IDataRecordExtensions.h"

#include <QFileInfo>

namespace Lexiwand::Core::SavedWords::Models {

namespace {
const QString& ProgramVersion() {
    static const QString version = Helpers::PackageHelper::Get4digitVersion();
    return version;
}

bool IsNullOrEmpty(const Card::Text& text) { return !text || text->isEmpty(); }
}  // namespace

// UpdatedAt copies CreatedAt instead of asking the clock again, so both times of a new card are
// equal; this relies on CreatedAt being declared first.
Card::Card()
    : GUID(QUuid::createUuid()),
      CreatedOnVersion(ProgramVersion()),
      CreatedAt(Sql::DateTime::UtcNow()),
      UpdatedAt(CreatedAt) {}

QString Card::VisibleText(const QString& html) {
    // Tags go first: decoding first would turn the text "&lt;b&gt;" into something that looks like
    // a tag, and it would be removed.
    return Helpers::HtmlCharacterReferences::Decode(Lookups::Logic::RemoveContextTags(html));
}

Card::PlainContext Card::ComputePlainContext(const QString& html) { return PlainContext{html, VisibleText(html)}; }

QString Card::LongContext() const {
    // Writes the cache although the method is const, so two threads must not call it on one card
    // at the same time.
    if (!m_plainContext || m_plainContext->Html != LongContextHtml) m_plainContext = ComputePlainContext(LongContextHtml);
    return m_plainContext->Text;
}

const Resource* Card::FirstOfType(ResourceKind kind) const {
    for (const Resource& resource : Resources)
        if (resource.ResourceType == int32_t(kind)) return &resource;
    return nullptr;
}

std::vector<RequiredField> Card::MissingFields() const {
    std::vector<RequiredField> missing;
    if (IsNullOrEmpty(DictionaryForm)) missing.push_back(RequiredField::DictionaryForm);
    if (const Resource* audio = WordAudio()) {
        const QString path = audio->FullPath();
        if (path.isEmpty() || !QFileInfo::exists(path)) missing.push_back(RequiredField::WordAudio);
    }
    if (IsNullOrEmpty(ContextTranslation)) missing.push_back(RequiredField::ContextTranslation);
    if (IsNullOrEmpty(Definition)) missing.push_back(RequiredField::Definition);
    if (LanguageTag.isEmpty() || LanguageTag == u"und") missing.push_back(RequiredField::Language);
    return missing;
}

// A replaced resource loses its position: setting a screenshot on {screenshot, word audio} leaves
// {word audio, screenshot}. The vector changes, so pointers obtained earlier from Screencrop,
// WordAudio or DefinitionAudio no longer hold.
void Card::SetResource(Resource resource) {
    auto same = std::find_if(Resources.begin(), Resources.end(),
                             [&](const Resource& r) { return r.ResourceType == resource.ResourceType; });
    if (same != Resources.end()) Resources.erase(same);
    Resources.push_back(std::move(resource));
}

void Card::MakeResourcesPersistent() {
    for (Resource& resource : Resources) resource.CopyToPersistent();
}

// Does not go through the default constructor, so no GUID or time is generated only to be
// overwritten.
Card::Card(const Sql::IDataRecord& record) {
    using Sql::IDataRecordExtensions;
    Id = IDataRecordExtensions::GetInt32(record, u"Id");
    GUID = IDataRecordExtensions::GetGuid(record, u"GUID");
    CreatedOnVersion = IDataRecordExtensions::GetString(record, u"CreatedOnVersion");
    CreatedAt = IDataRecordExtensions::GetDateTime(record, u"CreatedAt");
    UpdatedAt = IDataRecordExtensions::GetDateTime(record, u"UpdatedAt");
    OriginalWord = IDataRecordExtensions::GetString(record, u"OriginalWord");
    LanguageTag = IDataRecordExtensions::GetString(record, u"LanguageTag");
    ExecutableName = IDataRecordExtensions::GetString(record, u"ExecutableName");
    WindowTitle = IDataRecordExtensions::GetString(record, u"WindowTitle");
    LongContextHtml = IDataRecordExtensions::GetString(record, u"LongContextHtml");
    // Keeps a NULL column apart from an empty text.
    const auto text = [&](QStringView name) { return IDataRecordExtensions::GetNullableString(record, name); };
    ContextReading = text(u"ContextReading");
    DictionaryForm = text(u"DictionaryForm");
    Definition = text(u"Definition");
    DefinitionLanguageTag = text(u"DefinitionLanguageTag");
    Ipa = text(u"Ipa");
    Reading = text(u"Reading");
    PartOfSpeech = text(u"PartOfSpeech");
    Forms = text(u"Forms");
    Parts = text(u"Parts");
    Gender = text(u"Gender");
    Article = text(u"Article");
    Explanation = text(u"Explanation");
    CefrLevel = text(u"CefrLevel");
    Synonyms = text(u"Synonyms");
    Transliteration = text(u"Transliteration");
    Inflection = text(u"Inflection");
    UsageLabels = text(u"UsageLabels");
    WordTranslation = text(u"WordTranslation");
    ContextTranslation = text(u"ContextTranslation");
    TranslationLanguageTag = text(u"TranslationLanguageTag");
}

}  // namespace Lexiwand::Core::SavedWords::Models
