#pragma once
// The one Anki note type the program writes ("Lexiwand Flash v2.0", id 2): its 33 fields, a forward
// and a reverse card type whose labels are localised in the UI language when built, and the
// stylesheets. Also turns a saved card into its note's field values. Stateless; BuildAsync reads
// the packaged stylesheets and the labels anew each time.

#include "AnkiPackage/AnkiRecords.h"
#include "Core/SavedWords/Export/CardExportOptions.h"
#include "Core/SavedWords/Models/Card.h"
#include "Platform/Task.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace Lexiwand::Core::SavedWords::Export {

class LexiwandFlashV20NoteType {
public:
    static constexpr int64_t Id = 2;
    static QString Name();
    // The field names in note order; "Word" (the sort field) first, "LexiwandId" (the card's GUID)
    // at 31.
    static const QStringList& FieldNames();
    // The field that holds the saved card's identity.
    static QString IdFieldName() { return QStringLiteral("LexiwandId"); }
    static int FieldIndex(const QString& fieldName);  // -1 when there is no such field

    struct StylesheetFile {
        QString Name;      // the media name in packages and the href of every template's link
        QString FullPath;
    };

    // The note type with templates and the styling starter as its stylesheet. Throws
    // FileNotFound (or IoError) when a packaged stylesheet is missing or unreadable.
    static Platform::Task<AnkiPackage::AnkiNoteType> BuildAsync();
    // The same, blocking (any thread).
    static AnkiPackage::AnkiNoteType Build();
    // The base stylesheet every template links to; throws FileNotFound when it is missing.
    static StylesheetFile GetBaseStylesheet();
    static Platform::Task<StylesheetFile> GetBaseStylesheetAsync();
    // The editable styling starter's text; throws FileNotFound (or IoError).
    static QString LoadStylingStarter();
    static Platform::Task<QString> LoadStylingStarterAsync();

    // The 33 field values of a card's note. `language` fills "Language"; `imageHtml` and
    // `soundHtml` are stored unchanged. Missing card data gives empty fields; never throws.
    static QStringList BuildFields(const Models::Card& card, const QString& language, const CardExportOptions& options,
                                   const QString& imageHtml, const QString& soundHtml);

    // Drops C0 controls other than TAB, LF and CR, DEL and C1 controls; with `encode` the result is
    // HTML-encoded (markup characters, U+00A0..U+00FF and characters beyond the BMP as references).
    static QString Sanitize(const QString& text, bool encode);
    // Every highlighted run ("<u>…</u>", across lines too) replaced by a gap.
    static QString ToClozeHtml(const QString& html);
    static const QRegularExpression& HighlightedWord();
};

}  // namespace Lexiwand::Core::SavedWords::Export
