/*
 * Produces the templates of the note type and the field values that fill them. Small string
 * builders nest: rows make up the details block, headings and context blocks make up the fronts,
 * and the results become the four templates that Build combines with the stylesheet text and the
 * card requirements. BuildFields works apart from this on one card and returns its values by
 * position, so its list must stay in step with FieldNames. The templates refer to the same fields
 * by name, as plain text, so a renamed field has to be changed there too.
 */
#include "Core/SavedWords/Export/LexiwandFlashV20NoteType.h"

#include "Core/SavedWords/Export/AnkiCardExporter.h"
#include "Core/SavedWords/Models/GrammarTerms.h"
#include "Core/SavedWords/Models/LanguageTags.h"
#include "Helpers/PackageHelper.h"
#include "Platform/AppHandles.h"
#include "Platform/Exceptions.h"
#include "Platform/Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Lexiwand::Core::SavedWords::Export {

namespace {

using Models::Card;

const QString kCrLf = QStringLiteral("\r\n");
// Anki's check for unused media spares files whose names begin with an underscore. That matters
// here, since the templates link to this file and no note field mentions it.
const QString kBaseStylesheetName = QStringLiteral("_lexiwand-do-not-edit.css");
const QString kStylingStarterName = QStringLiteral("anki-custom.css");

QString StylePath(const QString& fileName) {
    return QDir(Helpers::PackageHelper::InstalledPath()).filePath(QStringLiteral("Assets/Styles/") + fileName);
}

// Bytes are decoded as UTF-8, and invalid sequences become replacement characters instead of an
// error.
QString ReadText(const QString& path) {
    QFile file(path);
    // Tested before opening so that a missing file gives FileNotFound, while one that exists but
    // cannot be opened gives IoError with the system's reason.
    if (!file.exists()) throw Platform::FileNotFound(QStringLiteral("Could not find file '%1'.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Platform::IoError(QStringLiteral("Could not read '%1': %2").arg(path, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// The localised labels of the templates, read once per build.
struct Labels {
    // A name that LoadLabels did not insert gives an empty string, so a field whose label the
    // templates ask for needs an entry in its table.
    QString Of(const QString& field) const { return byField.value(field); }
    QHash<QString, QString> byField;
    QString details;
};

Labels LoadLabels() {
    const auto& loader = Platform::AppHandles::ResourceLoader();
    // English texts where the UI language and English tables have none, so that no label is blank.
    static const std::pair<const char*, const char*> kFields[] = {
        {"DictionaryForm", "Dictionary form"}, {"Definition", "Definition"},
        {"Explanation", "Explanation"},         {"Synonyms", "Synonyms"},
        {"Example", "Example"},                 {"PartOfSpeech", "Part of speech"},
        {"Forms", "Forms"},                     {"Inflection", "Inflection"},
        {"Parts", "Parts"},                     {"UsageLabels", "Usage labels"},
        {"Ipa", "IPA"},                         {"Transliteration", "Transliteration"},
        {"ExecutableName", "Program"}};
    Labels labels;
    for (const auto& [field, fallback] : kFields) {
        const QString name = QString::fromLatin1(field);
        // The resource key is built from the field name: "Ipa" looks up "EditCardView_Ipa_Field"
        // and falls back to "IPA". Renaming a field therefore changes the key as well.
        labels.byField.insert(name, loader.GetStringOr(QStringLiteral("EditCardView_%1_Field").arg(name),
                                                       QString::fromLatin1(fallback)));
    }
    labels.details = loader.GetStringOr(QStringLiteral("AnkiCardExporter_Label_Details"), QStringLiteral("Details"));
    return labels;
}

// Starts a section that Anki renders only when the field is not empty. It must be paired with
// Close for the same field, and sections must be closed in the reverse order of opening.
QString Open(const QString& field) { return QStringLiteral("{{#") + field + QStringLiteral("}}"); }
QString Close(const QString& field) { return QStringLiteral("{{/") + field + QStringLiteral("}}"); }

// The href is a bare file name, which Anki resolves in its media folder, so the stylesheet has to
// be stored as media under exactly this name.
QString StylesheetLink() {
    return QStringLiteral(
               "<!-- Lexiwand template. Lexiwand never touches this template after the first import, so edit it "
               "freely; the Anki sync dialog in Lexiwand can reset it. Your own styles go under Styling. -->"
               "<link rel=\"stylesheet\" href=\"") +
           kBaseStylesheetName + QStringLiteral("\">");
}

// The ruby element is opened in one Reading section and closed in another; both depend on the same
// field, so either both appear or neither does. The heading shows the dictionary form, or the word
// as saved when there is none. Nothing separates the article from what follows, so the space in
// "der Hund" has to be part of the Article value, which ArticlePrefix sees to.
QString WordHeading() {
    return QStringLiteral(
        "<h1 class=\"zx-word\">{{#Article}}<span class=\"zx-article\">{{Article}}</span>{{/Article}}"
        "{{#Reading}}<ruby>{{/Reading}}{{#DictionaryForm}}{{DictionaryForm}}{{/DictionaryForm}}"
        "{{^DictionaryForm}}{{Word}}{{/DictionaryForm}}{{#Reading}}<rt>{{Reading}}</rt></ruby>{{/Reading}}"
        "{{#WordSound}}<span class=\"zx-audio\">{{WordSound}}</span>{{/WordSound}}</h1>");
}

// With an empty field not even an empty quotation box is left. The field is inserted as HTML, so
// the highlighting in a context takes effect.
QString ContextBlock(const QString& field) {
    return Open(field) + QStringLiteral("<blockquote class=\"zx-context\">{{") + field +
           QStringLiteral("}}</blockquote>") + Close(field);
}

// The context with its reading when there is one. The reading's block guards itself: a section of
// a field inside a section of the same field ends at the inner close in Anki's template engine,
// which then shows the outer close as an unknown field.
QString PreferReading() {
    return ContextBlock(QStringLiteral("ContextReading")) + QStringLiteral("{{^ContextReading}}") +
           ContextBlock(QStringLiteral("Context")) + QStringLiteral("{{/ContextReading}}");
}

// The field decides whether the row appears, while the value is free template text that may use
// further fields. This is how the program row can add the window title after a colon.
QString Row(const QString& field, const QString& label, const QString& value) {
    return Open(field) + QStringLiteral("<div class=\"zx-row\"><span class=\"zx-label\">") + label +
           QStringLiteral(":</span> <span class=\"zx-value\">") + value + QStringLiteral("</span></div>") +
           Close(field);
}

// Each row guards itself, so a card with few data gets a short list without empty labels.
QString DetailsRows(const Labels& l) {
    // One label serves two rows of which at most one appears. With "noun" and "feminine" the first
    // shows both, parted by a dot; with the part of speech empty, the row in the negated section
    // shows "feminine" alone.
    const QString pos = l.Of(QStringLiteral("PartOfSpeech"));
    const QStringList rows{
        Row(QStringLiteral("Explanation"), l.Of(QStringLiteral("Explanation")), QStringLiteral("{{Explanation}}")),
        Row(QStringLiteral("Synonyms"), l.Of(QStringLiteral("Synonyms")), QStringLiteral("{{Synonyms}}")),
        Row(QStringLiteral("Example"), l.Of(QStringLiteral("Example")),
            QStringLiteral("{{Example}}{{#ExampleTranslation}} \u2014 {{ExampleTranslation}}{{/ExampleTranslation}}")),
        Row(QStringLiteral("PartOfSpeech"), pos, QStringLiteral("{{PartOfSpeech}}{{#Gender}} \u00b7 {{Gender}}{{/Gender}}")),
        QStringLiteral("{{^PartOfSpeech}}") + Row(QStringLiteral("Gender"), pos, QStringLiteral("{{Gender}}")) +
            QStringLiteral("{{/PartOfSpeech}}"),
        Row(QStringLiteral("Forms"), l.Of(QStringLiteral("Forms")), QStringLiteral("{{Forms}}")),
        Row(QStringLiteral("Inflection"), l.Of(QStringLiteral("Inflection")), QStringLiteral("{{Inflection}}")),
        Row(QStringLiteral("Parts"), l.Of(QStringLiteral("Parts")), QStringLiteral("{{Parts}}")),
        Row(QStringLiteral("UsageLabels"), l.Of(QStringLiteral("UsageLabels")), QStringLiteral("{{UsageLabels}}")),
        Row(QStringLiteral("CefrLevel"), QStringLiteral("CEFR"), QStringLiteral("{{CefrLevel}}")),
        Row(QStringLiteral("Ipa"), l.Of(QStringLiteral("Ipa")), QStringLiteral("{{Ipa}}")),
        Row(QStringLiteral("Transliteration"), l.Of(QStringLiteral("Transliteration")),
            QStringLiteral("{{Transliteration}}")),
        Row(QStringLiteral("ExecutableName"), l.Of(QStringLiteral("ExecutableName")),
            QStringLiteral("{{ExecutableName}}{{#WindowTitle}}: {{WindowTitle}}{{/WindowTitle}}")),
    };
    return rows.join(kCrLf);
}

// The leading piece is placed between the summary and the rows. The forward back passes the
// definition row here; the reverse answer passes an empty string because its front already shows
// the definition.
QString DetailsBlock(const Labels& l, const QString& leading) {
    return QStringLiteral("<details class=\"zx-details\">") + kCrLf + QStringLiteral("  <summary>") + l.details +
           QStringLiteral("</summary>") + kCrLf + QStringLiteral("  ") + leading + kCrLf + QStringLiteral("  ") +
           DetailsRows(l) + kCrLf + QStringLiteral("</details>");
}

// Question and answer of the reverse card share this front and differ only in the context piece.
// Anki turns the type field into an input box on the question and into a comparison with the typed
// text on the answer, so it has to stand on both sides. The label appears only without a cloze
// text: then there is no gap to show what is wanted, and BuildFields has put the dictionary form
// into TypeAnswer.
QString ReverseFront(const Labels& l, const QString& contextPiece) {
    return QStringList{
        StylesheetLink(),
        QStringLiteral("<div class=\"zx-front\" dir=\"auto\">"),
        QStringLiteral("  {{#Definition}}<h1 class=\"zx-translation\">{{Definition}}</h1>{{/Definition}}"),
        QStringLiteral("  ") + contextPiece,
        QStringLiteral("  {{#TypeAnswer}}<div class=\"zx-type\">{{^ContextCloze}}<div class=\"zx-label\">") +
            l.Of(QStringLiteral("DictionaryForm")) +
            QStringLiteral(":</div>{{/ContextCloze}}{{type:TypeAnswer}}</div>{{/TypeAnswer}}"),
        QStringLiteral("</div>"),
    }
        .join(kCrLf);
}

// Used by the forward front and the reverse answer, but not by the reverse question, so the
// picture cannot give the word away there.
const QString kImage = QStringLiteral("  {{#Image}}<figure class=\"zx-image\">{{Image}}</figure>{{/Image}}");
const QString kTranslationHeading =
    QStringLiteral("  {{#WordTranslation}}<h2 class=\"zx-translation\">{{WordTranslation}}</h2>{{/WordTranslation}}");

QString ForwardFront() {
    return QStringList{StylesheetLink(), QStringLiteral("<div class=\"zx-front\" dir=\"auto\">"),
                       QStringLiteral("  ") + WordHeading(), QStringLiteral("  ") + PreferReading(), kImage,
                       QStringLiteral("</div>")}
        .join(kCrLf);
}

QString ForwardBack(const Labels& l) {
    // The definition moves into the details only when a word translation takes the heading.
    // Without one this row vanishes, and the negated section below shows the definition as the
    // main answer, so it appears once in either case.
    const QString definitionRow = QStringLiteral("{{#WordTranslation}}") +
                                  Row(QStringLiteral("Definition"), l.Of(QStringLiteral("Definition")),
                                      QStringLiteral("{{Definition}}")) +
                                  QStringLiteral("{{/WordTranslation}}");
    // FrontSide brings the rendered question with its stylesheet link, so the link is not repeated
    // here. Anki scrolls to the element with the id "answer" when the back is shown.
    return QStringList{
        QStringLiteral("{{FrontSide}}"),
        QString(),
        QStringLiteral("<hr id=\"answer\">"),
        QString(),
        QStringLiteral("<div class=\"zx-back\" dir=\"auto\">"),
        kTranslationHeading,
        QStringLiteral("  {{^WordTranslation}}{{#Definition}}<div class=\"zx-definition\">{{Definition}}</div>"
                       "{{/Definition}}{{/WordTranslation}}"),
        QStringLiteral("  {{#ContextTranslation}}<blockquote class=\"zx-context-translation\">{{ContextTranslation}}"
                       "</blockquote>{{/ContextTranslation}}"),
        QStringLiteral("  ") + DetailsBlock(l, definitionRow),
        QStringLiteral("</div>"),
    }
        .join(kCrLf);
}

// The Reverse section encloses the whole question, so an empty Reverse field leaves a blank front,
// and Anki makes no card from a blank front.
QString ReverseQuestion(const Labels& l) {
    return QStringList{QStringLiteral("{{#Reverse}}"), ReverseFront(l, ContextBlock(QStringLiteral("ContextCloze"))),
                       QStringLiteral("{{/Reverse}}")}
        .join(kCrLf);
}

// Builds the front again instead of using FrontSide, which would repeat the sentence with its gap;
// here the full context takes that place.
QString ReverseAnswer(const Labels& l) {
    return QStringList{
        ReverseFront(l, PreferReading()),
        QString(),
        QStringLiteral("<hr id=\"answer\">"),
        QString(),
        QStringLiteral("<div class=\"zx-back\" dir=\"auto\">"),
        QStringLiteral("  ") + WordHeading(),
        kTranslationHeading,
        kImage,
        QStringLiteral("  ") + DetailsBlock(l, QString()),
        QStringLiteral("</div>"),
    }
        .join(kCrLf);
}

// TAB (0x09), LF (0x0A) and CR (0x0D) fall between the ranges and are kept.
bool IsDroppedControl(char32_t c) {
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F);
}

QString Text(const std::optional<QString>& text) { return text.value_or(QString()); }

// Gives the article ready to stand directly before the word: "der" becomes "der " with a space,
// while "l'" stays as it is, with a straight or a curly apostrophe. A blank article gives an empty
// string, so the heading leaves out its span.
QString ArticlePrefix(const std::optional<QString>& article) {
    const QString trimmed = Text(article).trimmed();
    if (trimmed.isEmpty()) return {};
    return trimmed.endsWith(u'\'') || trimmed.endsWith(u'\u2019') ? trimmed : trimmed + u' ';
}

// Must run after encoding, or the inserted break tags would be encoded and shown as text. The CR
// LF pair comes first in the pattern so that it makes one break and not two.
QString LineBreaksToBr(QString text) {
    static const QRegularExpression kLineEnding(QStringLiteral("\r\n|[\r\n\u2028\u2029]"));
    return text.replace(kLineEnding, QStringLiteral("<br>"));
}

// Works on code points, so letters beyond the BMP are judged correctly. "STOP" gives false and is
// then lowered to "stop" by BuildFields; a script without case also gives false, but lowering
// leaves it unchanged.
bool HasLowerCaseLetter(const QString& text) {
    for (char32_t c : text.toUcs4())
        if (QChar::isLower(c)) return true;
    return false;
}

}  // namespace

QString LexiwandFlashV20NoteType::Name() { return QStringLiteral("Lexiwand Flash v2.0"); }

// The order is a contract: BuildFields supplies its values by position, and Build takes the
// indices for the card requirements from here. A name added or moved needs the same change in the
// list that BuildFields returns.
const QStringList& LexiwandFlashV20NoteType::FieldNames() {
    static const QStringList kNames{
        QStringLiteral("Word"),           QStringLiteral("DictionaryForm"),      QStringLiteral("WordSound"),
        QStringLiteral("WordTranslation"), QStringLiteral("Image"),              QStringLiteral("Context"),
        QStringLiteral("ContextReading"), QStringLiteral("ContextCloze"),        QStringLiteral("ContextTranslation"),
        QStringLiteral("Definition"),     QStringLiteral("Explanation"),         QStringLiteral("Synonyms"),
        QStringLiteral("Example"),        QStringLiteral("ExampleTranslation"),  QStringLiteral("Language"),
        QStringLiteral("CefrLevel"),      QStringLiteral("PartOfSpeech"),        QStringLiteral("Gender"),
        QStringLiteral("Article"),        QStringLiteral("Forms"),               QStringLiteral("Inflection"),
        QStringLiteral("Parts"),          QStringLiteral("UsageLabels"),         QStringLiteral("Ipa"),
        QStringLiteral("Reading"),        QStringLiteral("Transliteration"),     QStringLiteral("ExecutableName"),
        QStringLiteral("WindowTitle"),    QStringLiteral("DefinitionLanguage"),  QStringLiteral("TranslationLanguage"),
        QStringLiteral("Reverse"),        IdFieldName(),                         QStringLiteral("TypeAnswer")};
    return kNames;
}

int LexiwandFlashV20NoteType::FieldIndex(const QString& fieldName) {
    return static_cast<int>(FieldNames().indexOf(fieldName));
}

// Only the file's presence is tested, not its content; a folder of that name counts as missing.
LexiwandFlashV20NoteType::StylesheetFile LexiwandFlashV20NoteType::GetBaseStylesheet() {
    const QString path = StylePath(kBaseStylesheetName);
    if (!QFileInfo(path).isFile()) throw Platform::FileNotFound(QStringLiteral("Could not find file '%1'.").arg(path));
    return {kBaseStylesheetName, QFileInfo(path).absoluteFilePath()};
}

Platform::Task<LexiwandFlashV20NoteType::StylesheetFile> LexiwandFlashV20NoteType::GetBaseStylesheetAsync() {
    return Platform::RunOnPool([] { return GetBaseStylesheet(); });
}

QString LexiwandFlashV20NoteType::LoadStylingStarter() { return ReadText(StylePath(kStylingStarterName)); }

// The lambda captures nothing, so the work on the pool does not depend on the caller's variables
// staying alive.
Platform::Task<QString> LexiwandFlashV20NoteType::LoadStylingStarterAsync() {
    return Platform::RunOnPool([] { return LoadStylingStarter(); });
}

AnkiPackage::AnkiNoteType LexiwandFlashV20NoteType::Build() {
    GetBaseStylesheet();  // the templates link to it: fail now rather than ship a broken link
    // The starter's text becomes the note type's own styling, whereas the base stylesheet is only
    // linked. User styles and the base styles thus stay in separate places.
    QString css = LoadStylingStarter();
    const Labels labels = LoadLabels();
    // The numbers 0 and 1 return at the head of the requirements below, which name fields by
    // index: Word is 0 and Reverse is 30.
    std::vector<AnkiPackage::AnkiCardType> cardTypes{
        {Name(), 0, ForwardFront(), ForwardBack(labels)},
        {Name() + QStringLiteral(" Reverse"), 1, ReverseQuestion(labels), ReverseAnswer(labels)},
    };
    // A note makes a forward card by its word and, only while its Reverse field is set, a reverse
    // card: without the second entry Anki would never make a reverse card of a changed note.
    std::vector<AnkiPackage::AnkiCardRequirement> requirements{
        {0, false, {int(FieldNames().indexOf(QStringLiteral("Word")))}},
        {1, true, {int(FieldNames().indexOf(QStringLiteral("Reverse")))}},
    };
    return AnkiPackage::AnkiNoteType(Id, Name(), std::move(cardTypes), FieldNames(), std::move(css),
                                     std::move(requirements));
}

Platform::Task<AnkiPackage::AnkiNoteType> LexiwandFlashV20NoteType::BuildAsync() {
    return Platform::RunOnPool([] { return Build(); });
}

QString LexiwandFlashV20NoteType::Sanitize(const QString& text, bool encode) {
    if (text.isEmpty()) return {};
    QString out;
    out.reserve(text.size());
    // toUcs4 turns an unpaired surrogate into U+FFFD.
    for (char32_t c : text.toUcs4()) {
        // Comes before the encoding test, so control characters are dropped in both modes.
        if (IsDroppedControl(c)) continue;
        if (encode) {
            // Each continue goes on to the next character of the outer loop, so a character
            // written as a named reference is not appended a second time below.
            switch (c) {
            case U'&': out += QStringLiteral("&amp;"); continue;
            case U'<': out += QStringLiteral("&lt;"); continue;
            case U'>': out += QStringLiteral("&gt;"); continue;
            case U'"': out += QStringLiteral("&quot;"); continue;
            case U'\'': out += QStringLiteral("&#39;"); continue;
            default: break;
            }
            // Writes a decimal reference: U+00E9 becomes "&#233;" and U+1F600 becomes "&#128512;".
            // Characters from U+0100 to U+FFFF pass through as they are.
            if ((c >= 0xA0 && c <= 0xFF) || c > 0xFFFF) {
                out += QStringLiteral("&#%1;").arg(static_cast<uint>(c));
                continue;
            }
        }
        // Without encoding, a character beyond the BMP arrives here too and is written back as a
        // surrogate pair.
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

// The lazy quantifier ends each match at the nearest closing tag, so two highlighted words give
// two matches and the text between them survives. Only an opening tag without attributes matches.
const QRegularExpression& LexiwandFlashV20NoteType::HighlightedWord() {
    static const QRegularExpression kPattern(QStringLiteral("<u>.*?</u>"),
                                             QRegularExpression::DotMatchesEverythingOption);
    return kPattern;
}

QString LexiwandFlashV20NoteType::ToClozeHtml(const QString& html) {
    return QString(html).replace(HighlightedWord(), QStringLiteral("<u class=\"zx-gap\">\u2026</u>"));
}

QStringList LexiwandFlashV20NoteType::BuildFields(const Card& card, const QString& language,
                                                  const CardExportOptions& options, const QString& imageHtml,
                                                  const QString& soundHtml) {
    // Plain text goes through encode, so that a "<" in a word is shown and not read as markup.
    // Values that are HTML already, the contexts and their translation, go through keep, since
    // encoding would display their tags.
    const auto encode = [](const QString& text) { return Sanitize(text, true); };
    const auto keep = [](const QString& text) { return Sanitize(text, false); };
    const auto encodeText = [&](const std::optional<QString>& text) { return encode(Text(text)); };
    // Localising comes first and encoding last, so special characters in the localised terms are
    // encoded too.
    const auto grammar = [&](const std::optional<QString>& keys) {
        return encodeText(Models::GrammarTerms::Localize(keys));
    };
    const auto tag = [&](const std::optional<QString>& languageTag) {
        return encode(Models::LanguageTags::ToWrittenLanguageTag(Text(languageTag)));
    };

    // Takes the reading before the plain context, the same preference as in PreferReading, so the
    // gapped question and the full answer show the same sentence. The optional is dereferenced
    // only after it has proved non-empty.
    const QString clozeSource = Text(card.ContextReading).isEmpty() ? card.LongContextHtml : *card.ContextReading;
    QString cloze;
    QString typeAnswer;
    // The expected answer follows what the question shows. With "ran" highlighted in the context
    // and "run" as dictionary form, the gap asks for "ran"; with no highlight there is no cloze
    // text and "run" is asked.
    if (clozeSource.contains(HighlightedWord())) {
        cloze = ToClozeHtml(clozeSource);
        // A word seen in capitals is asked in lower case.
        typeAnswer = HasLowerCaseLetter(card.OriginalWord) ? card.OriginalWord : card.OriginalWord.toLower();
    } else {
        // When the dictionary form is missing as well, TypeAnswer stays empty and the template
        // leaves out the typing box.
        typeAnswer = Text(card.DictionaryForm);
    }

    // The trailing names must match FieldNames entry by entry, because a value in the wrong place
    // would silently fill another field. For Reverse the "1" is merely a mark: the templates test
    // only whether the field is empty.
    return QStringList{
        encode(card.OriginalWord),                          // Word
        encodeText(card.DictionaryForm),                    // DictionaryForm
        soundHtml,                                          // WordSound
        encodeText(card.WordTranslation),                   // WordTranslation
        imageHtml,                                          // Image
        keep(card.LongContextHtml),                         // Context
        keep(Text(card.ContextReading)),                    // ContextReading
        keep(cloze),                                        // ContextCloze
        keep(Text(card.ContextTranslation)),                // ContextTranslation
        encodeText(card.Definition),                        // Definition
        encodeText(card.Explanation),                       // Explanation
        encodeText(card.Synonyms),                          // Synonyms
        QString(),                                          // Example
        QString(),                                          // ExampleTranslation
        encode(language),                                   // Language
        encodeText(card.CefrLevel),                         // CefrLevel
        grammar(card.PartOfSpeech),                         // PartOfSpeech
        grammar(card.Gender),                               // Gender
        encode(ArticlePrefix(card.Article)),                // Article
        encodeText(card.Forms),                             // Forms
        grammar(card.Inflection),                           // Inflection
        LineBreaksToBr(encodeText(card.Parts)),             // Parts
        grammar(card.UsageLabels),                          // UsageLabels
        encodeText(card.Ipa),                               // Ipa
        encodeText(card.Reading),                           // Reading
        encodeText(card.Transliteration),                   // Transliteration
        encode(card.ExecutableName),                        // ExecutableName
        encode(card.WindowTitle),                           // WindowTitle
        tag(card.DefinitionLanguageTag),                    // DefinitionLanguage
        tag(card.TranslationLanguageTag),                   // TranslationLanguage
        options.ReverseCards ? QStringLiteral("1") : QString(),  // Reverse
        AnkiCardExporter::GuidText(card),                   // LexiwandId
        encode(typeAnswer),                                 // TypeAnswer
    };
}

}  // namespace Lexiwand::Core::SavedWords::Export
