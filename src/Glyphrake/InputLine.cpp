/*
 * Renders lines and words as readable text; a line's output embeds that of its words, and both use
 * the same box formatter.
 */
#include "Glyphrake/InputLine.h"

#include "Glyphrake/TextFormat.h"
#include "Glyphrake/UnicodeHelper.h"

namespace Glyphrake {

namespace {

// The separator goes before every corner but the first, so an empty box gives "[]".
std::string FormatBox(const std::vector<cv::Point2f>& box) {
    std::string text = "[";
    for (size_t i = 0; i < box.size(); ++i) {
        if (i > 0) text += ", ";
        text += "(" + FormatNumber(box[i].x) + ", " + FormatNumber(box[i].y) + ")";
    }
    return text + "]";
}

}  // namespace

std::string InputWord::ToString() const {
    return "InputWord { Box = " + FormatBox(Box) + ", Text = " + UnicodeHelper::ToUtf8(Text) + " }";
}

std::string InputLine::ToString() const {
    std::string words = "[";
    for (size_t i = 0; i < Words.size(); ++i) words += (i > 0 ? ", " : "") + Words[i].ToString();
    // Text is converted to UTF-8 and inserted without quotes.
    return "InputLine { Box = " + FormatBox(Box) + ", Text = " + UnicodeHelper::ToUtf8(Text) +
           ", Words = " + words + "] }";
}

}  // namespace Glyphrake
