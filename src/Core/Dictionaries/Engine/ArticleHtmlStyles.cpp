/*
 * Builds the constant tables that decide which element and class an article role becomes. Each
 * accessor fills a temporary Set through chained calls, copies the finished ArticleHtmlStyles into
 * a function-local static and returns a reference to that static. Inline roles, blocks and groups
 * sit in separate arrays, so one role name can have different markup as a span, as a block and as
 * a wrapper. Roles that a chain leaves out stay empty optionals, which is how a format goes
 * without an element. Class names are bare strings that have to match the page's CSS; nothing here
 * checks them.
 */
#include "Core/Dictionaries/Engine/ArticleHtmlStyles.h"

namespace Lexiwand::Core::Dictionaries::Engine {

namespace {
using B = BlockRole;
using I = InlineRole;

// A null cssClass leaves Class as HtmlTag initialises it, so an entry can name an element without
// a class. Both strings are read as Latin-1, so a name outside that range would be garbled.
HtmlTag Tag(const char* tag, const char* cssClass = nullptr, IndentAs indent = IndentAs::Ignore) {
    HtmlTag t;
    t.Tag = QString::fromLatin1(tag);
    if (cssClass) t.Class = QString::fromLatin1(cssClass);
    t.Indent = indent;
    return t;
}

// Small builder so each set below reads as its table.
struct Set {
    // Starts with every entry empty; the calls below only add to it, and repeating a role replaces
    // its earlier entry.
    ArticleHtmlStyles s;
    // The role's numeric value is the array index and is not range-checked, so a new InlineRole
    // has to be covered by kInlineRoleCount. Returning the Set by reference lets a whole chain
    // work on one object.
    Set& In(I role, const char* tag, const char* cssClass = nullptr) {
        s.Inline[static_cast<size_t>(role)] = Tag(tag, cssClass);
        return *this;
    }
    // Only blocks take an indent mode. TextLines passes Spaces and Dsl passes ClassSuffix for
    // their lines; the other sets keep Ignore.
    Set& Block(B role, const char* tag, const char* cssClass = nullptr, IndentAs indent = IndentAs::Ignore) {
        s.Blocks[static_cast<size_t>(role)] = Tag(tag, cssClass, indent);
        return *this;
    }
    // Indexed by the role of the blocks inside the wrapper, not by a role of its own. The class
    // has no default here, unlike in Block.
    Set& Group(B role, const char* tag, const char* cssClass) {
        s.Groups[static_cast<size_t>(role)] = Tag(tag, cssClass);
        return *this;
    }
    // Assignment binds tighter than the comma, so the class is stored first and the expression
    // then yields the Set for the next call. The same holds for Image and Hidden.
    Set& Link(const char* c) { return s.LinkClass = QString::fromLatin1(c), *this; }
    Set& Image(const char* c) { return s.ImageClass = QString::fromLatin1(c), *this; }
    Set& Hidden(const char* c) { return s.HiddenClass = QString::fromLatin1(c), *this; }
};
}  // namespace

const ArticleHtmlStyles& ArticleHtmlStyles::Slob() {
    // Plain auto makes s a copy. A reference would dangle, because the Set temporary that owns the
    // member dies at the end of this statement.
    static const auto s = Set().Block(B::Headword, "h3", "slobdict_headword").s;
    return s;
}

// Covers headwords only; the text of plain fields goes through TextLines, so a StarDict article
// can use different sets for different sections.
const ArticleHtmlStyles& ArticleHtmlStyles::StarDict() {
    static const auto s = Set().Block(B::Headword, "h3", "sdct_headwords").s;
    return s;
}

// Has no headword entry, so a Headword block given this set is written without a wrapper.
const ArticleHtmlStyles& ArticleHtmlStyles::TextLines() {
    // The inline entries serve the formatting of Pango markup fields.
    static const auto s = Set()
                              .In(I::Bold, "b")
                              .In(I::Italic, "i")
                              .In(I::Underline, "u")
                              .In(I::Subscript, "sub")
                              .In(I::Superscript, "sup")
                              .Block(B::Line, "div", nullptr, IndentAs::Spaces)
                              .s;
    return s;
}

const ArticleHtmlStyles& ArticleHtmlStyles::Webster() {
    // Paragraph needs its entry even without a class: a block role with no entry gets no element,
    // and neighbouring paragraphs would run together.
    static const auto s = Set()
                              .Block(B::Headword, "h3", "webster_headword")
                              .Block(B::Grammar, "p", "webster_grammar")
                              .Block(B::Definition, "p", "webster_definition")
                              .Block(B::Paragraph, "p")
                              .s;
    return s;
}

const ArticleHtmlStyles& ArticleHtmlStyles::Gcide() {
    // Headword, Grammar and Example appear both as inline and as block roles, with different
    // classes: a Headword span becomes gcide_hw, a Headword block gcide_headword. Senses are
    // paragraphs with no Group entry, so no HTML list numbers them; numbers in the text have their
    // own I::Number class.
    static const auto s = Set()
                              .Link("gcide_ref")
                              .In(I::Headword, "span", "gcide_hw")
                              .In(I::Transcription, "span", "gcide_pr")
                              .In(I::Grammar, "span", "gcide_pos")
                              .In(I::Comment, "span", "gcide_note")
                              .In(I::Usage, "span", "gcide_label")
                              .In(I::Number, "span", "gcide_sn")
                              .In(I::Example, "span", "gcide_ex")
                              .In(I::ExampleMarked, "span", "gcide_ex_word")
                              .In(I::ExampleSource, "span", "gcide_au")
                              .In(I::Italic, "i")
                              .In(I::Bold, "b")
                              .In(I::Subscript, "sub")
                              .In(I::Superscript, "sup")
                              .Block(B::Headword, "h3", "gcide_headword")
                              .Block(B::Grammar, "p", "gcide_grammar")
                              .Block(B::Sense, "p", "gcide_sense")
                              .Block(B::Definition, "p", "gcide_definition")
                              .Block(B::Example, "p", "gcide_quote")
                              .Block(B::Paragraph, "p", "gcide_paragraph")
                              .s;
    return s;
}

const ArticleHtmlStyles& ArticleHtmlStyles::WordNet() {
    // The li entries rely on the Group entries for their list parent, so change each pair
    // together. Three Sense blocks in a row share one ol and are numbered 1 to 3; a Line block
    // between them ends the run, and the next Sense opens a new ol that starts at 1 again.
    static const auto s = Set()
                              .Link("wordnet_ref")
                              .In(I::Grammar, "span", "wordnet_pos")
                              .In(I::Usage, "span", "wordnet_label")
                              .Block(B::Headword, "h3", "wordnet_headword")
                              .Block(B::Pronunciation, "div", "wordnet_ipa")
                              .Block(B::Sense, "li")
                              .Block(B::Example, "li")
                              .Block(B::Line, "div", "wordnet_relation")
                              .Group(B::Sense, "ol", "wordnet_senses")
                              .Group(B::Example, "ul", "wordnet_examples")
                              .s;
    return s;
}

const ArticleHtmlStyles& ArticleHtmlStyles::Jmdict() {
    // Sense is the only grouped role, so a Headword block between two senses closes the list, and
    // each entry's senses are numbered from 1.
    static const auto s = Set()
                              .In(I::Transcription, "span", "jmdict_reading")
                              .In(I::Usage, "span", "jmdict_labels")
                              .Block(B::Headword, "h3", "jmdict_headword")
                              .Block(B::Sense, "li")
                              .Group(B::Sense, "ol", "jmdict_senses")
                              .s;
    return s;
}

const ArticleHtmlStyles& ArticleHtmlStyles::Kanjidic() {
    // Line has a div without a class so that each line still starts on its own row. There is no
    // Sense entry: meanings use the Definition block and are not a numbered list.
    static const auto s = Set()
                              .In(I::Usage, "span", "kanjidic_label")
                              .In(I::Comment, "span", "kanjidic_facts")
                              .Block(B::Headword, "h3", "kanjidic_headword")
                              .Block(B::Definition, "div", "kanjidic_meanings")
                              .Block(B::Pronunciation, "div", "kanjidic_readings")
                              .Block(B::Line, "div")
                              .s;
    return s;
}

const ArticleHtmlStyles& ArticleHtmlStyles::Yomitan() {
    // Sets both a link and an image class, and numbers senses through the ol group. Example has no
    // entry, so Example blocks would be written without a wrapper.
    static const auto s = Set()
                              .Link("yomitan_ref")
                              .Image("yomitan_image")
                              .In(I::Transcription, "span", "yomitan_reading")
                              .In(I::Usage, "span", "yomitan_tag")
                              .In(I::Grammar, "span", "yomitan_grammar")
                              .In(I::Comment, "span", "yomitan_facts")
                              .Block(B::Headword, "h3", "yomitan_headword")
                              .Block(B::Definition, "div", "yomitan_meanings")
                              .Block(B::Pronunciation, "div", "yomitan_readings")
                              .Block(B::Sense, "li")
                              .Block(B::Line, "div", "yomitan_line")
                              .Group(B::Sense, "ol", "yomitan_senses")
                              .s;
    return s;
}

const ArticleHtmlStyles& ArticleHtmlStyles::Kaikki() {
    // Senses and examples need different groups because both are li: the ol numbers the senses,
    // the ul gives examples bullets. A Sense followed by an Example therefore closes one list and
    // opens the other.
    static const auto s = Set()
                              .In(I::Grammar, "span", "kaikki_pos")
                              .In(I::Usage, "span", "kaikki_labels")
                              .Block(B::Headword, "h3", "kaikki_headword")
                              .Block(B::Pronunciation, "div", "kaikki_ipa")
                              .Block(B::Sense, "li")
                              .Block(B::Example, "li")
                              .Group(B::Sense, "ol", "kaikki_senses")
                              .Group(B::Example, "ul", "kaikki_examples")
                              .s;
    return s;
}

const ArticleHtmlStyles& ArticleHtmlStyles::Xdxf() {
    // Has no block or group entries, so its blocks are written without wrappers and all styling
    // hangs on the spans. Bold and Italic are absent too; such a span would come out without a
    // class.
    static const auto s = Set()
                              .Link("xdxf_kref")
                              .Image("xdxf_rref")
                              .In(I::Headword, "span", "xdxf_k")
                              .In(I::Optional, "span", "xdxf_opt")
                              .In(I::Translation, "span", "xdxf_dtrn")
                              .In(I::Comment, "span", "xdxf_co_old")
                              .In(I::Transcription, "span", "xdxf_tr_old")
                              .In(I::Grammar, "span", "xdxf_gr_old")
                              .In(I::Abbreviation, "span", "xdxf_abbr")
                              .In(I::Number, "span", "xdxf_num")
                              .In(I::Example, "span", "xdxf_ex_old")
                              .In(I::ExampleMarked, "span", "xdxf_ex_markd")
                              .In(I::ExampleSource, "span", "xdxf_ex_source")
                              .s;
    return s;
}

const ArticleHtmlStyles& ArticleHtmlStyles::Dsl() {
    // The only set with a class for hidden parts. Line and Flow name the same group element and
    // class, so a mixed run shares one wrapper: Headword, Headword, Line, Flow gives one
    // dsl_headwords div around the first two and one dsl_definition div around the last two.
    // Giving either a different class would split that run.
    static const auto s = Set()
                              .Link("dsl_ref")
                              .Hidden("dsl_opt")
                              .In(I::Bold, "b", "dsl_b")
                              .In(I::Italic, "i", "dsl_i")
                              .In(I::Underline, "span", "dsl_u")
                              .In(I::Subscript, "sub")
                              .In(I::Superscript, "sup")
                              .In(I::Transcription, "span", "dsl_t")
                              .In(I::Translation, "span", "dsl_trn")
                              .In(I::Example, "span", "dsl_ex")
                              .In(I::Comment, "span", "dsl_com")
                              .In(I::Stress, "span", "dsl_stress_with_accent")
                              .In(I::Abbreviation, "span", "dsl_p")
                              .In(I::Sound, "span", "dsl_s_wav")
                              .In(I::Video, "span", "dsl_video")
                              .In(I::Unknown, "span", "dsl_unknown")
                              .Block(B::Headword, "p")
                              .Block(B::Line, "div", "dsl_m", IndentAs::ClassSuffix)
                              .Group(B::Headword, "div", "dsl_headwords")
                              .Group(B::Line, "div", "dsl_definition")
                              .Group(B::Flow, "div", "dsl_definition")
                              .s;
    return s;
}

}  // namespace Lexiwand::Core::Dictionaries::Engine
