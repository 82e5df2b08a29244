#include "Core/SavedWords/Models/Card.h"

#include "Helpers/PackageHelper.h"
#include "Lookups/Logic/HtmlTags.h"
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

Card::Card()
    : GUID(QUuid::createUuid()),
      CreatedOnVersion(ProgramVersion()),
      CreatedAt(Sql::DateTime::UtcNow()),
      UpdatedAt(CreatedAt) {}

Card::PlainContext Card::ComputePlainContext(const QString& html) {
    static const QStringList tags = {QStringLiteral("span"), QStringLiteral("u"), QStringLiteral("b")};
    return PlainContext{html, Lookups::Logic::RemoveSpecificHtmlTags(html, tags)};
}

QString Card::LongContext() const {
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

void Card::SetResource(Resource resource) {
    auto same = std::find_if(Resources.begin(), Resources.end(),
                             [&](const Resource& r) { return r.ResourceType == resource.ResourceType; });
    if (same != Resources.end()) Resources.erase(same);
    Resources.push_back(std::move(resource));
}

void Card::MakeResourcesPersistent() {
    for (Resource& resource : Resources) {
        const QString path = resource.FullPath();
        if (!path.isEmpty() && QFileInfo::exists(path)) resource.CopyToPersistent();
    }
}

Card Card::Map(const Sql::IDataRecord& record) {
    using Sql::IDataRecordExtensions;
    Card card{Unset{}};
    card.Id = IDataRecordExtensions::GetInt32(record, u"Id");
    card.GUID = IDataRecordExtensions::GetGuid(record, u"GUID");
    card.CreatedOnVersion = IDataRecordExtensions::GetString(record, u"CreatedOnVersion");
    card.CreatedAt = IDataRecordExtensions::GetDateTime(record, u"CreatedAt");
    card.UpdatedAt = IDataRecordExtensions::GetDateTime(record, u"UpdatedAt");
    card.OriginalWord = IDataRecordExtensions::GetString(record, u"OriginalWord");
    card.LanguageTag = IDataRecordExtensions::GetString(record, u"LanguageTag");
    card.ExecutableName = IDataRecordExtensions::GetString(record, u"ExecutableName");
    card.WindowTitle = IDataRecordExtensions::GetString(record, u"WindowTitle");
    card.LongContextHtml = IDataRecordExtensions::GetString(record, u"LongContextHtml");
    const auto text = [&](QStringView name) { return IDataRecordExtensions::GetNullableString(record, name); };
    card.ContextReading = text(u"ContextReading");
    card.DictionaryForm = text(u"DictionaryForm");
    card.Definition = text(u"Definition");
    card.DefinitionLanguageTag = text(u"DefinitionLanguageTag");
    card.Ipa = text(u"Ipa");
    card.Reading = text(u"Reading");
    card.PartOfSpeech = text(u"PartOfSpeech");
    card.Forms = text(u"Forms");
    card.Parts = text(u"Parts");
    card.Gender = text(u"Gender");
    card.Article = text(u"Article");
    card.Explanation = text(u"Explanation");
    card.CefrLevel = text(u"CefrLevel");
    card.Synonyms = text(u"Synonyms");
    card.Transliteration = text(u"Transliteration");
    card.Inflection = text(u"Inflection");
    card.UsageLabels = text(u"UsageLabels");
    card.WordTranslation = text(u"WordTranslation");
    card.ContextTranslation = text(u"ContextTranslation");
    card.TranslationLanguageTag = text(u"TranslationLanguageTag");
    return card;
}

}  // namespace Lexiwand::Core::SavedWords::Models
