// The program's Anki note type: its identity, the structure of its templates and the field values
// of real-looking cards.
#include "Core/SavedWords/Export/LexiwandFlashV20NoteType.h"
#include "Helpers/PackageHelper.h"
#include "Platform/Tasks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QRegularExpression>

using namespace Lexiwand;
using namespace Lexiwand::Core::SavedWords;
using Export::CardExportOptions;
using Export::LexiwandFlashV20NoteType;
using Models::Card;

namespace {

// Returns a marker text for an unknown name, so a misspelt field fails even where an empty value
// is expected.
QString Field(const QStringList& fields, const char* name) {
    const int index = LexiwandFlashV20NoteType::FieldIndex(QString::fromLatin1(name));
    return index >= 0 && index < fields.size() ? fields[index] : QStringLiteral("<no field %1>").arg(name);
}

// Every {{...}} reference of a template names a field of the note type (or FrontSide), and every
// section opened with # or ^ is closed by its own / in the right order.
void ExpectWellFormedTemplate(const QString& text, const QStringList& fields) {
    // Captures the kind and the name, and skips a type: prefix. {{#Reverse}} gives "#" and
    // "Reverse"; {{type:TypeAnswer}} gives no kind and "TypeAnswer".
    static const QRegularExpression kTag(QStringLiteral("\\{\\{([#^/]?)(?:type:)?([^}]*)\\}\\}"));
    // A stack of the sections still open, the innermost last.
    QStringList open;
    for (auto it = kTag.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString kind = match.captured(1);
        const QString name = match.captured(2);
        if (name != u"FrontSide") EXPECT_TRUE(fields.contains(name)) << name.toStdString();
        if (kind == u"#" || kind == u"^") {
            open << name;
        } else if (kind == u"/") {
            // Taking from an empty list is not allowed, so the check ends here. ASSERT leaves only
            // this helper, and the calling test goes on.
            ASSERT_FALSE(open.isEmpty()) << "closing " << name.toStdString() << " with nothing open";
            // A closing tag must name the section opened last, so {{#A}}{{#B}}{{/A}}{{/B}} fails
            // at its first closing tag.
            EXPECT_EQ(open.takeLast(), name);
        }
    }
    EXPECT_TRUE(open.isEmpty()) << open.join(u',').toStdString();
}

// Anki 2.1's card template engine (its template.py), as Anki 2.1.15 renders a card side: first the
// leftmost section {{#F}}…{{/F}} or {{^F}}…{{/F}} (the shortest match, so a section of F inside
// another section of F ends at the inner close) is replaced by its inside or by nothing, until no
// section is left; then every remaining {{tag}} is replaced: a field by its text, FrontSide by the
// question, type:F by the typing box, and anything else by "{unknown field …}". A field counts as
// empty when nothing but white space is left of it without markup (pictures count by their name).
class AnkiTemplateRenderer {
public:
    using Fields = QMap<QString, QString>;

    static QString Render(QString text, const Fields& fields) {
        // The \2 makes the closing tag repeat the name of the opening one, and .+? stops at the
        // nearest such tag. A section with nothing at all between its tags is not matched.
        static const QRegularExpression section(QStringLiteral("\\{\\{([#^])([^}]*)\\}\\}(.+?)\\{\\{/\\2\\}\\}"),
                                                QRegularExpression::DotMatchesEverythingOption);
        // Searches from the start after each replacement, because sections inside a kept one
        // become visible to the search only then. Each pass removes at least one pair of tags, so
        // the loop ends.
        for (auto match = section.match(text); match.hasMatch(); match = section.match(text)) {
            const QString name = match.captured(2).trimmed();
            // A field missing from the map counts as empty, which hides its {{#F}} section.
            const bool shown = !Stripped(fields.value(name)).isEmpty();
            const bool inverted = match.captured(1) == u"^";
            // The inside is kept when exactly one of the two is true. With an empty field, {{^F}}
            // has shown false and inverted true, so it stays, while {{#F}} goes. All identical
            // copies of the section are replaced at once.
            text.replace(match.captured(0), shown != inverted ? match.captured(3) : QString());
        }
        // Runs after the sections are gone, so that the # and / tags are not taken for field
        // names.
        static const QRegularExpression tag(QStringLiteral("\\{\\{(.+?)\\}\\}"));
        for (auto match = tag.match(text); match.hasMatch(); match = tag.match(text)) {
            const QString name = match.captured(1).trimmed();
            QString value;
            // The typing box becomes [[type:F]] without looking at the field, so it shows up even
            // when the answer is empty.
            if (name.startsWith(u"type:"))
                value = QStringLiteral("[[%1]]").arg(name);
            else if (fields.contains(name))
                value = fields.value(name);
            else
                value = QStringLiteral("{unknown field %1}").arg(name);
            // Inserted text is searched again on the next pass. Field values therefore must not
            // contain a tag naming themselves, or the loop would not end.
            text.replace(match.captured(0), value);
        }
        return text;
    }

    // What "req" Anki 2.1.15 works out for a question template (models.py _reqForTemplate).
    static std::pair<QString, std::vector<int>> Requirement(const QString& question, const QStringList& names) {
        // Fills every field by its index and renders the question, so each probe below only has to
        // say which fields hold text.
        const auto render = [&](const std::function<QString(int)>& value) {
            Fields fields;
            for (int i = 0; i < names.size(); ++i) fields[names[i]] = value(i);
            return Render(question, fields);
        };
        const QString full = render([](int) { return QStringLiteral("ankiflag"); });
        const QString empty = render([](int) { return QString(); });
        // If full and empty fields give the same text, no field can decide whether the card has
        // content.
        if (full == empty) return {QStringLiteral("none"), {}};
        std::vector<int> required;
        // A field is required when blanking it alone makes every flag vanish. With the question
        // inside {{#Reverse}}, blanking Reverse leaves nothing, so its index 30 is listed.
        for (int i = 0; i < names.size(); ++i)
            if (!render([i](int j) { return j == i ? QString() : QStringLiteral("ankiflag"); }).contains(u"ankiflag"))
                required.push_back(i);
        if (!required.empty()) return {QStringLiteral("all"), required};
        // Tried only when no single field is required. Each field is filled alone, and it counts
        // if the result differs from the empty question.
        for (int i = 0; i < names.size(); ++i)
            if (render([i](int j) { return j == i ? QStringLiteral("1") : QString(); }) != empty) required.push_back(i);
        return {QStringLiteral("any"), required};
    }

private:
    static QString Stripped(QString html) {
        // Comments go first. The general markup pattern would stop at the first > inside a comment
        // and leave the rest behind as text.
        static const QRegularExpression comment(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression image(QStringLiteral("<img[^>]*src=[\"']?([^\"'>]+)[\"']?[^>]*>"),
                                              QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression markup(QStringLiteral("<.*?>"), QRegularExpression::DotMatchesEverythingOption);
        html.remove(comment);
        // Must run before the markup is removed, so that a picture leaves its file name behind:
        // <img src="shot.jpg"> becomes " shot.jpg ". Otherwise a field with only a picture would
        // count as empty.
        html.replace(image, QStringLiteral(" \\1 "));
        html.remove(markup);
        return html.trimmed();
    }
};

// Renders both sides of both card types for each missing field, once with a reading and once
// without, and then compares the note type's requirements with those the engine finds.
TEST(AnkiNoteTypeTest, TemplatesRenderInAnkisEngineWithAndWithoutEachOptionalField) {
    const auto noteType = Platform::RunSync(LexiwandFlashV20NoteType::BuildAsync());
    // A reference into the note type, as are the two below, so the note type must stay alive for
    // the whole test.
    const QStringList& names = noteType.FieldNames();
    const auto& forward = noteType.CardTypes()[0];
    const auto& reverse = noteType.CardTypes()[1];

    AnkiTemplateRenderer::Fields full;
    // Each value is its own field name in brackets, so the output shows which field was used. The
    // closing bracket keeps "(Context)" from matching inside "(ContextReading)".
    for (const QString& name : names) full[name] = QStringLiteral("(%1)").arg(name);
    // These three get values of the form a real note has, since the engine judges pictures by
    // their file name.
    full[QStringLiteral("Image")] = QStringLiteral("<img src=\"shot.jpg\" alt=\"\">");
    full[QStringLiteral("WordSound")] = QStringLiteral("[sound:word.mp3]");
    full[QStringLiteral("Reverse")] = QStringLiteral("1");
    const QString fullForward = AnkiTemplateRenderer::Render(forward.QuestionFormat, full);
    EXPECT_TRUE(fullForward.contains(QStringLiteral("<blockquote class=\"zx-context\">(ContextReading)</blockquote>")));
    EXPECT_FALSE(fullForward.contains(QStringLiteral("(Context)"))) << "the reading replaces the plain context";

    // Every optional field left out in turn (the word stays: every card has one).
    for (const QString& left : names) {
        if (left == u"Word") continue;
        SCOPED_TRACE(left.toStdString());
        // A fresh copy for each field, so the ones blanked in earlier rounds are filled again.
        AnkiTemplateRenderer::Fields fields = full;
        fields[left] = QString();
        // The round with the reading has to come first, because the second round blanks it in the
        // same map.
        for (const bool withReading : {true, false}) {
            if (!withReading) fields[QStringLiteral("ContextReading")] = QString();
            const QString front = AnkiTemplateRenderer::Render(forward.QuestionFormat, fields);
            // The answer template refers to FrontSide, so the rendered question must be in the map
            // before the answer is rendered.
            fields[QStringLiteral("FrontSide")] = front;
            const QString back = AnkiTemplateRenderer::Render(forward.AnswerFormat, fields);
            const QString reverseFront = AnkiTemplateRenderer::Render(reverse.QuestionFormat, fields);
            const QString reverseBack = AnkiTemplateRenderer::Render(reverse.AnswerFormat, fields);
            for (const QString& side : {front, back, reverseFront, reverseBack}) {
                EXPECT_FALSE(side.contains(QStringLiteral("{unknown field"))) << side.toStdString();
                // Leftover braces would mean a section that was never closed or a broken tag.
                EXPECT_FALSE(side.contains(QStringLiteral("{{"))) << side.toStdString();
                EXPECT_FALSE(side.contains(QStringLiteral("(%1)").arg(left))) << "an empty field shows nothing";
            }
            // The plain context is expected as soon as the reading is empty, whether by this round
            // or because it is the field left out.
            const QString context = !withReading || left == u"ContextReading" ? QStringLiteral("(Context)")
                                                                              : QStringLiteral("(ContextReading)");
            // With Context left out and no reading there is no sentence to show, so only that
            // combination is skipped.
            if (left != u"Context" || withReading) {
                EXPECT_TRUE(front.contains(QStringLiteral("<blockquote class=\"zx-context\">") + context)) << front.toStdString();
                EXPECT_TRUE(reverseBack.contains(QStringLiteral("<blockquote class=\"zx-context\">") + context));
            }
            // The reverse question is blank exactly when Reverse is. No other field may empty it,
            // or reverse cards would silently be missing.
            EXPECT_EQ(reverseFront.trimmed().isEmpty(), left == u"Reverse");
        }
    }

    // The requirements Anki checks before it makes a card are the ones its engine finds.
    const auto forwardNeeds = AnkiTemplateRenderer::Requirement(forward.QuestionFormat, names);
    const auto reverseNeeds = AnkiTemplateRenderer::Requirement(reverse.QuestionFormat, names);
    // Only Reverse may appear in the list; a second index would mean that another field can
    // suppress the card.
    EXPECT_EQ(reverseNeeds, std::make_pair(QStringLiteral("all"), std::vector<int>{int(names.indexOf("Reverse"))}));
    ASSERT_EQ(noteType.Requirements().size(), 2u);
    // The values are the card's ordinal, whether all listed fields are needed, and their indexes.
    EXPECT_EQ(noteType.Requirements()[1], (AnkiPackage::AnkiCardRequirement{1, true, reverseNeeds.second}));
    // A note makes its forward card by its word, which every saved word has.
    EXPECT_EQ(forwardNeeds.first, QStringLiteral("any"));
    // The stored requirement names field 0, Word, alone. The engine finds a wider list, so the
    // check below only asks that Word is in it.
    EXPECT_EQ(noteType.Requirements()[0], (AnkiPackage::AnkiCardRequirement{0, false, {0}}));
    EXPECT_NE(std::find(forwardNeeds.second.begin(), forwardNeeds.second.end(), 0), forwardNeeds.second.end());
}

TEST(AnkiNoteTypeTest, NoteTypeHasItsFieldsCardTypesAndStylesheets) {
    const auto noteType = Platform::RunSync(LexiwandFlashV20NoteType::BuildAsync());
    EXPECT_EQ(noteType.Id(), 2);
    EXPECT_EQ(noteType.Name(), QStringLiteral("Lexiwand Flash v2.0"));
    const QStringList& fields = noteType.FieldNames();
    // Fields are stored by position, so adding, removing or moving one changes every later index.
    // The slices below rely on this count.
    ASSERT_EQ(fields.size(), 33);
    EXPECT_EQ(fields.first(), QStringLiteral("Word"));  // the sort field
    EXPECT_EQ(fields.mid(12, 3), (QStringList{QStringLiteral("Example"), QStringLiteral("ExampleTranslation"),
                                              QStringLiteral("Language")}));
    // Without a length, mid() runs to the end, so this also pins down that these three are the
    // last fields, at 30 to 32.
    EXPECT_EQ(fields.mid(30), (QStringList{QStringLiteral("Reverse"), QStringLiteral("LexiwandId"),
                                           QStringLiteral("TypeAnswer")}));

    QFile starter(Helpers::PackageHelper::InstalledPath() + QStringLiteral("/Assets/Styles/anki-custom.css"));
    ASSERT_TRUE(starter.open(QIODevice::ReadOnly));
    // The note type carries the starter stylesheet, which the user may edit in Anki, while the
    // base stylesheet travels as a media file.
    EXPECT_EQ(noteType.Css(), QString::fromUtf8(starter.readAll()));
    const auto base = LexiwandFlashV20NoteType::GetBaseStylesheet();
    // Anki's media check does not treat files starting with an underscore as unused, so the
    // stylesheet stays even though no note refers to it.
    EXPECT_EQ(base.Name, QStringLiteral("_lexiwand-do-not-edit.css"));
    EXPECT_TRUE(QFile::exists(base.FullPath));

    // The card types are reached by index from here on, so a wrong count has to stop the test.
    ASSERT_EQ(noteType.CardTypes().size(), 2u);
    const auto& forward = noteType.CardTypes()[0];
    const auto& reverse = noteType.CardTypes()[1];
    EXPECT_EQ(forward.Name, QStringLiteral("Lexiwand Flash v2.0"));
    EXPECT_EQ(forward.Ordinal, 0);
    EXPECT_EQ(reverse.Name, QStringLiteral("Lexiwand Flash v2.0 Reverse"));
    EXPECT_EQ(reverse.Ordinal, 1);

    for (const QString& text : {forward.QuestionFormat, forward.AnswerFormat, reverse.QuestionFormat,
                                reverse.AnswerFormat}) {
        // The start of the template is enough to tell which of the four texts failed.
        SCOPED_TRACE(text.left(200).toStdString());
        ExpectWellFormedTemplate(text, fields);
        // Lines end in CR LF only.
        EXPECT_FALSE(QString(text).remove(QStringLiteral("\r\n")).contains(u'\n'));
        // With every CR LF pair removed, any CR or LF still there was standing alone.
        EXPECT_FALSE(QString(text).remove(QStringLiteral("\r\n")).contains(u'\r'));
    }
    // Every question links the base stylesheet; answers show the question above the answer line.
    for (const QString& question : {forward.QuestionFormat, reverse.QuestionFormat, reverse.AnswerFormat})
        EXPECT_TRUE(question.contains(QStringLiteral("<link rel=\"stylesheet\" href=\"_lexiwand-do-not-edit.css\">")));
    // The question comes in through FrontSide here, which also brings the stylesheet link. That is
    // why this template is not in the loop above.
    EXPECT_TRUE(forward.AnswerFormat.startsWith(QStringLiteral("{{FrontSide}}\r\n\r\n<hr id=\"answer\">\r\n\r\n")));
    EXPECT_TRUE(reverse.AnswerFormat.contains(QStringLiteral("</div>\r\n\r\n<hr id=\"answer\">\r\n\r\n")));
    // Anki makes a reverse card only when the question is not empty: the whole question hangs on Reverse.
    EXPECT_TRUE(reverse.QuestionFormat.startsWith(QStringLiteral("{{#Reverse}}\r\n")));
    // Nothing may follow the closing tag, not even a line break, so that an empty Reverse leaves
    // no text at all.
    EXPECT_TRUE(reverse.QuestionFormat.endsWith(QStringLiteral("\r\n{{/Reverse}}")));
    EXPECT_TRUE(reverse.QuestionFormat.contains(
        QStringLiteral("{{#ContextCloze}}<blockquote class=\"zx-context\">{{ContextCloze}}</blockquote>{{/ContextCloze}}")));
    // The label stands in for a missing gap sentence, so the learner knows which form to type. The
    // typing box is outside the section and appears either way.
    EXPECT_TRUE(reverse.QuestionFormat.contains(
        QStringLiteral("{{^ContextCloze}}<div class=\"zx-label\">Dictionary form:</div>{{/ContextCloze}}{{type:TypeAnswer}}")));
    // The answer needs no such section, because without Reverse there is no reverse card to show
    // it.
    EXPECT_FALSE(reverse.AnswerFormat.contains(QStringLiteral("{{#Reverse}}")));

    // Labels in the UI language; the definition is a detail only under a translation headline.
    EXPECT_TRUE(forward.AnswerFormat.contains(QStringLiteral(
        "<details class=\"zx-details\">\r\n  <summary>Details</summary>\r\n  {{#WordTranslation}}{{#Definition}}"
        "<div class=\"zx-row\"><span class=\"zx-label\">Definition:</span> <span class=\"zx-value\">{{Definition}}"
        "</span></div>{{/Definition}}{{/WordTranslation}}\r\n  {{#Explanation}}")));
    // The gender joins the part of speech after a middle dot. The inverted section gives it a row
    // of its own when the part of speech is missing, so it is not lost.
    EXPECT_TRUE(forward.AnswerFormat.contains(QStringLiteral(
        "{{#PartOfSpeech}}<div class=\"zx-row\"><span class=\"zx-label\">Part of speech:</span> <span class=\"zx-value\">"
        "{{PartOfSpeech}}{{#Gender}} \u00b7 {{Gender}}{{/Gender}}</span></div>{{/PartOfSpeech}}\r\n"
        "{{^PartOfSpeech}}{{#Gender}}<div class=\"zx-row\"><span class=\"zx-label\">Part of speech:</span>")));
    EXPECT_TRUE(forward.AnswerFormat.contains(QStringLiteral(
        "<span class=\"zx-label\">CEFR:</span> <span class=\"zx-value\">{{CefrLevel}}</span></div>{{/CefrLevel}}\r\n")));
    // The blank line is where the forward answer has its definition row; the reverse answer leaves
    // that row out of the details.
    EXPECT_TRUE(reverse.AnswerFormat.contains(QStringLiteral("  <summary>Details</summary>\r\n  \r\n  {{#Explanation}}")));
    EXPECT_TRUE(forward.AnswerFormat.endsWith(QStringLiteral("</details>\r\n</div>")));
}

TEST(AnkiNoteTypeTest, SanitizeDropsControlsAndEncodesMarkup) {
    // The flag decides whether markup and Latin-1 become references. Control characters and broken
    // surrogates are handled even with it off. References cover 160 to 255, so U+0100 is copied,
    // while U+1F600 becomes 128512 as one character and not as two surrogates. The lone surrogate
    // is built from a QChar because a literal cannot contain one.
    const struct {
        const char* name;
        QString input;
        bool encode;
        QString expected;
    } cases[] = {
        {"empty", QString(), true, QString()},
        {"markup", QStringLiteral("a<b>&'\"c"), true, QStringLiteral("a&lt;b&gt;&amp;&#39;&quot;c")},
        {"markup kept", QStringLiteral("a<u>b</u>&c"), false, QStringLiteral("a<u>b</u>&c")},
        {"latin-1 as references", QStringLiteral("caf\u00e9\u00a0\u00ff\u0100"), true,
         QStringLiteral("caf&#233;&#160;&#255;\u0100")},
        {"beyond the BMP", QStringLiteral("\U0001F600x"), true, QStringLiteral("&#128512;x")},
        {"beyond the BMP kept", QStringLiteral("\U0001F600x"), false, QStringLiteral("\U0001F600x")},
        {"controls", QStringLiteral("a\u0007b\u0085c\u007f\u0000d\u000be\u009ff"), false, QStringLiteral("abcdef")},
        {"tab and line breaks stay", QStringLiteral("a\tb\nc\rd"), true, QStringLiteral("a\tb\nc\rd")},
        {"unpaired surrogate", QString(QChar(0xD800)) + QStringLiteral("x"), false, QStringLiteral("\ufffdx")},
        {"CJK copied", QStringLiteral("日本語"), true, QStringLiteral("日本語")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LexiwandFlashV20NoteType::Sanitize(c.input, c.encode), c.expected);
    }
}

TEST(AnkiNoteTypeTest, HighlightsBecomeGaps) {
    // The gap keeps the underline element but adds a class, so the stylesheet can tell it from an
    // ordinary highlight.
    const QString gap = QStringLiteral("<u class=\"zx-gap\">\u2026</u>");
    // A greedy match would swallow " und " in the second row and leave one gap instead of two. The
    // third row needs a match that runs over line breaks.
    const struct {
        const char* name;
        QString html;
        QString expected;
    } cases[] = {
        {"one", QStringLiteral("Der <u>Hund</u> bellt."), QStringLiteral("Der ") + gap + QStringLiteral(" bellt.")},
        {"two, shortest runs", QStringLiteral("<u>a</u> und <u>b</u>"), gap + QStringLiteral(" und ") + gap},
        {"across a line break", QStringLiteral("x <u>zwei\nZeilen</u> y"), QStringLiteral("x ") + gap + QStringLiteral(" y")},
        {"upper-case tag is no highlight", QStringLiteral("<U>a</U>"), QStringLiteral("<U>a</U>")},
        {"none", QStringLiteral("kein Wort"), QStringLiteral("kein Wort")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LexiwandFlashV20NoteType::ToClozeHtml(c.html), c.expected);
    }
}

// A card with nearly every text filled, each chosen to need some treatment: region tags, markup,
// stray spaces and mixed line breaks. The tests compare its fields with fixed strings, so a change
// here has to be made there too.
Card GermanCard() {
    Card card;
    // A fixed GUID, so that the LexiwandId field can be compared with a literal.
    card.GUID = QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    card.OriginalWord = QStringLiteral("Hunde");
    card.LanguageTag = QStringLiteral("de-DE");
    // The context is HTML already, so its bare ampersand and bold tag are expected to pass through
    // unchanged.
    card.LongContextHtml = QStringLiteral("Die <u>Hunde</u> bellen & <b>laut</b>.");
    card.DictionaryForm = QStringLiteral("Hund");
    card.WordTranslation = QStringLiteral("dog");
    card.Definition = QStringLiteral("ein Haustier <klein>");
    card.ContextTranslation = QStringLiteral("The dogs bark loudly.");
    card.PartOfSpeech = QStringLiteral("PartOfSpeech_Noun");
    card.Gender = QStringLiteral("GrammaticalGender_Masculine");
    // The outer spaces are trimmed and one is added back, which gives "der " ready to stand before
    // the word.
    card.Article = QStringLiteral(" der ");
    card.Forms = QStringLiteral("Hundes, Hunde");
    // Three kinds of line break in one text. Each becomes one <br>, and the CR LF pair must not
    // become two.
    card.Parts = QStringLiteral("Hund\r\nHunde\nHünd\u2028x");
    card.Ipa = QStringLiteral("hʊnt");
    card.CefrLevel = QStringLiteral("A1");
    card.ExecutableName = QStringLiteral("firefox");
    card.WindowTitle = QStringLiteral("Nachrichten \u2014 \"Tiere\"");
    card.DefinitionLanguageTag = QStringLiteral("de-DE");
    card.TranslationLanguageTag = QStringLiteral("en-US");
    return card;
}

TEST(AnkiNoteTypeTest, FieldsOfACard) {
    // Set so that the Reverse field is filled; the last line of the test checks the default.
    CardExportOptions reverse;
    reverse.ReverseCards = true;
    // Language, picture and sound are handed in ready-made and are placed in the fields as they
    // are, without a second round of encoding.
    const QStringList fields = LexiwandFlashV20NoteType::BuildFields(
        GermanCard(), QStringLiteral("de"), reverse, QStringLiteral("<img src=\"a.jpg\" alt=\"\">"),
        QStringLiteral("[sound:hund.mp3]"));
    ASSERT_EQ(fields.size(), 33);
    // The part of speech and gender keys come out as readable words, and the language tags lose
    // their region. In Parts, ü is U+00FC and becomes 252; in WindowTitle the dash is copied while
    // the quotes are encoded.
    const struct {
        const char* field;
        QString expected;
    } cases[] = {
        {"Word", QStringLiteral("Hunde")},
        {"DictionaryForm", QStringLiteral("Hund")},
        {"WordSound", QStringLiteral("[sound:hund.mp3]")},
        {"Image", QStringLiteral("<img src=\"a.jpg\" alt=\"\">")},
        {"Context", QStringLiteral("Die <u>Hunde</u> bellen & <b>laut</b>.")},
        {"ContextReading", QString()},
        {"ContextCloze", QStringLiteral("Die <u class=\"zx-gap\">\u2026</u> bellen & <b>laut</b>.")},
        {"Definition", QStringLiteral("ein Haustier &lt;klein&gt;")},
        {"Example", QString()},
        {"Language", QStringLiteral("de")},
        {"PartOfSpeech", QStringLiteral("noun")},
        {"Gender", QStringLiteral("masculine")},
        {"Article", QStringLiteral("der ")},
        {"Parts", QStringLiteral("Hund<br>Hunde<br>H&#252;nd<br>x")},
        {"Ipa", QStringLiteral("hʊnt")},
        {"WindowTitle", QStringLiteral("Nachrichten \u2014 &quot;Tiere&quot;")},
        {"DefinitionLanguage", QStringLiteral("de")},
        {"TranslationLanguage", QStringLiteral("en")},
        {"Reverse", QStringLiteral("1")},
        {"LexiwandId", QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")},
        {"TypeAnswer", QStringLiteral("Hunde")},
        {"Explanation", QString()},
        {"UsageLabels", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(Field(fields, c.field), c.expected);
    }
    // Default options leave Reverse empty, so Anki makes no reverse card.
    EXPECT_EQ(Field(LexiwandFlashV20NoteType::BuildFields(GermanCard(), {}, {}, {}, {}), "Reverse"), QString());
}

TEST(AnkiNoteTypeTest, ClozeAndTypingAnswerFollowTheContext) {
    // The gap text is built from the reading if it has content, else from the context, and is
    // empty when nothing is highlighted. The answer is then the dictionary form, or nothing. With
    // a highlight it is the word, put in lower case only when it is all capitals.
    const struct {
        const char* name;
        QString word;
        QString context;
        // Missing and empty are different inputs here: {} is no reading at all, while QString() is
        // a reading that holds no text. Both must fall back to the context.
        std::optional<QString> reading;
        std::optional<QString> dictionaryForm;
        QString cloze;
        QString typeAnswer;
    } cases[] = {
        {"capitals asked in lower case", QStringLiteral("HUNDE"), QStringLiteral("DIE <u>HUNDE</u>"), {}, {},
         QStringLiteral("DIE <u class=\"zx-gap\">\u2026</u>"), QStringLiteral("hunde")},
        {"mixed case kept", QStringLiteral("McDonald"), QStringLiteral("at <u>McDonald</u>'s"), {}, {},
         QStringLiteral("at <u class=\"zx-gap\">\u2026</u>'s"), QStringLiteral("McDonald")},
        {"no highlight: the dictionary form", QStringLiteral("Hunde"), QStringLiteral("Die Hunde"), {},
         QStringLiteral("Hund"), QString(), QStringLiteral("Hund")},
        {"no highlight nor form", QStringLiteral("Hunde"), QStringLiteral("Die Hunde"), {}, {}, QString(), QString()},
        {"the reading wins", QStringLiteral("食べる"), QStringLiteral("パンを<u>食べる</u>"),
         QStringLiteral("パンを<u><ruby>食<rt>た</rt></ruby>べる</u>"), {},
         QStringLiteral("パンを<u class=\"zx-gap\">\u2026</u>"), QStringLiteral("食べる")},
        {"an empty reading does not", QStringLiteral("食べる"), QStringLiteral("<u>食べる</u>"), QString(), {},
         QStringLiteral("<u class=\"zx-gap\">\u2026</u>"), QStringLiteral("食べる")},
        {"markup in the answer encoded", QStringLiteral("AT&T"), QStringLiteral("<u>AT&T</u>"), {}, {},
         QStringLiteral("<u class=\"zx-gap\">\u2026</u>"), QStringLiteral("at&amp;t")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new card for each row, so no optional text carries over from the row before.
        Card card;
        card.OriginalWord = c.word;
        card.LongContextHtml = c.context;
        card.ContextReading = c.reading;
        card.DictionaryForm = c.dictionaryForm;
        const QStringList fields = LexiwandFlashV20NoteType::BuildFields(card, {}, {}, {}, {});
        EXPECT_EQ(Field(fields, "ContextCloze"), c.cloze);
        EXPECT_EQ(Field(fields, "TypeAnswer"), c.typeAnswer);
    }
}

TEST(AnkiNoteTypeTest, ArticlesAndMissingTexts) {
    // A word gets a space after it so that the noun can follow directly, but an article ending in
    // either apostrophe does not. The plain one is encoded as 39; the typographic one is above 255
    // and is copied.
    const struct {
        const char* name;
        // A missing article and one of only spaces are separate rows, since both must give an
        // empty field and not a lone space.
        std::optional<QString> article;
        QString expected;
    } cases[] = {
        {"missing", std::nullopt, QString()},
        {"blank", QStringLiteral("  "), QString()},
        {"apostrophe", QStringLiteral("l'"), QStringLiteral("l&#39;")},
        {"typographic apostrophe", QStringLiteral(" l\u2019 "), QStringLiteral("l\u2019")},
        {"word", QStringLiteral("la"), QStringLiteral("la ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Card card;
        card.Article = c.article;
        EXPECT_EQ(Field(LexiwandFlashV20NoteType::BuildFields(card, {}, {}, {}, {}), "Article"), c.expected);
    }
    // A card with nothing but its defaults: every text field empty, never a failure.
    Card bare;
    // Language, picture and sound are empty too, so no field gets text from the arguments.
    const QStringList fields = LexiwandFlashV20NoteType::BuildFields(bare, {}, {}, {}, {});
    ASSERT_EQ(fields.size(), 33);
    // LexiwandId is left out because it holds the card's GUID, which is written even for a card
    // without any text.
    for (int i = 0; i < 33; ++i)
        if (LexiwandFlashV20NoteType::FieldNames()[i] != u"LexiwandId") EXPECT_EQ(fields[i], QString()) << i;
}

}  // namespace
