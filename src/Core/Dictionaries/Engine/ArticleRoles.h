#pragma once
// The roles of an article's pieces. The numbers are fixed: the style sets are keyed by them and the
// native renderer relies on them.

#include <cstdint>

namespace Lexiwand::Core::Dictionaries::Engine {

enum class BlockRole : int32_t {
    Flow = 0,        // free text that is not on a line of its own
    Line = 1,        // one line of an entry body; the indentable role
    Headword = 2,
    Grammar = 3,     // grammar or part-of-speech line
    Pronunciation = 4,
    Sense = 5,       // one numbered sense
    Example = 6,
    Definition = 7,  // a definition or the meanings line
    Paragraph = 8,
};
inline constexpr int kBlockRoleCount = 9;

enum class InlineRole : int32_t {
    Plain = 0,
    Headword = 1,
    Optional = 2,
    Translation = 3,
    Comment = 4,
    Transcription = 5,  // pronunciation, reading
    Stress = 6,
    Grammar = 7,        // part of speech, grammatical label
    Usage = 8,          // usage label, tag
    Abbreviation = 9,
    Number = 10,        // sense number
    Example = 11,
    ExampleMarked = 12,  // the marked word inside an example
    ExampleSource = 13,  // author or source of an example
    Bold = 14,
    Italic = 15,
    Underline = 16,
    Subscript = 17,
    Superscript = 18,
    Sound = 19,
    Video = 20,
    Unknown = 21,  // markup the reader did not recognise, kept visible
};
inline constexpr int kInlineRoleCount = 22;

// How a block style shows ArticleBlock::Indent.
enum class IndentAs : int32_t { Ignore = 0, Spaces = 1, ClassSuffix = 2 };

enum class LinkKind : int32_t {
    Lookup = 0,  // another headword of the same dictionary
    Url = 1,     // an outside address
    Audio = 2,   // a sound file of the dictionary
    Video = 3,   // a video file of the dictionary
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
