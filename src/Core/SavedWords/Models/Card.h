#pragma once
// A saved word: what was looked up, where it was met, what the dictionaries said about it and its
// media files. Cards are compared by identity (CardPtr); the cards service owns the live ones on
// the UI thread. A Card is copyable so that a worker can be handed a snapshot instead of the
// object the UI edits.
//
// Every field but Resources is a column of the table Cards of the same name; absent texts are
// std::nullopt (NULL in the database).

#include "Core/SavedWords/Models/RequiredField.h"
#include "Core/SavedWords/Models/Resource.h"
#include "Sql/DateTime.h"
#include "Sql/IDataRecord.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace Lexiwand::Core::SavedWords::Models {

class Card {
public:
    using Text = std::optional<QString>;

    // A new card: Id 0, a new GUID, the program's version, both times now (UTC).
    Card();

    int32_t Id = 0;
    QUuid GUID;
    QString CreatedOnVersion;
    Sql::DateTime CreatedAt;
    Sql::DateTime UpdatedAt;
    QString OriginalWord;
    QString LanguageTag;  // "und": undetermined
    QString ExecutableName;
    QString WindowTitle;
    QString LongContextHtml;
    Text ContextReading;
    Text DictionaryForm;
    Text Definition;
    Text DefinitionLanguageTag;
    Text Ipa;
    Text Reading;
    Text PartOfSpeech;  // grammar keys joined with ", "
    Text Forms;
    Text Parts;
    Text Gender;  // grammar keys joined with ", "
    Text Article;
    Text Explanation;
    Text CefrLevel;
    Text Synonyms;
    Text Transliteration;
    Text Inflection;   // grammar keys joined with ", "
    Text UsageLabels;  // grammar keys joined with ", "
    Text WordTranslation;
    Text ContextTranslation;
    Text TranslationLanguageTag;
    // In insertion order; not a column (table Resources).
    std::vector<Resource> Resources;

    struct PlainContext {
        QString Html;
        QString Text;
        friend bool operator==(const PlainContext&, const PlainContext&) = default;
    };

    // What a reader sees of stored tagged HTML: span, u and b tags removed, character references
    // decoded ("&lt;tr&gt;" reads "<tr>"). Searches and similarity compare this.
    static QString VisibleText(const QString& html);
    // The visible text of LongContextHtml; cached while the HTML stays the same.
    QString LongContext() const;
    // The plain context of `html`, for a worker that warms the cache of a copy of the HTML.
    static PlainContext ComputePlainContext(const QString& html);
    // Takes a context computed elsewhere when it is of the card's current HTML.
    void PrimeLongContext(PlainContext context) const {
        if (context.Html == LongContextHtml) m_plainContext = std::move(context);
    }

    // The first resource of the type, or null.
    const Resource* Screencrop() const { return FirstOfType(ResourceKind::Screenshot); }
    const Resource* WordAudio() const { return FirstOfType(ResourceKind::WordAudio); }
    const Resource* DefinitionAudio() const { return FirstOfType(ResourceKind::DefinitionAudio); }

    // What the card lacks, in the order of RequiredField (a card without any word audio does not
    // miss it; one whose word-audio file is gone does). Checks the disk: not for the UI thread in
    // bulk.
    std::vector<RequiredField> MissingFields() const;

    // Replaces the first resource of the same type (its file stays) or appends.
    void SetResource(Resource resource);
    // Copies every temporary file that exists to its persistent place. Blocking; throws IoError.
    void MakeResourcesPersistent();

    // Row mapper for the table Cards; Resources stays empty.
    static Card Map(const Sql::IDataRecord& record) { return Card(record); }
    // The same, built in place: a card is large, and a start-up load would move every one.
    explicit Card(const Sql::IDataRecord& record);

private:
    const Resource* FirstOfType(ResourceKind kind) const;

    mutable std::optional<PlainContext> m_plainContext;
};

using CardPtr = std::shared_ptr<Card>;

}  // namespace Lexiwand::Core::SavedWords::Models
