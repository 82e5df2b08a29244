#pragma once
// How the overlay turns recognised words into outlines: one rectangle per lookup-worthy word in
// view units, without doubles of outlines already shown, with the pieces of a word wrapped across
// lines linked to each other; and where the gamepad focus starts. Pure functions over the
// rectangles; UI thread (rectangles are UI objects).

#include "Lookups/Models/CursorRectangle.h"
#include "Platform/CancellationToken.h"

#include <vector>

namespace Lexiwand::Lookups::Logic {

class WordRectangles {
public:
    using Rect = Models::CursorRectangle::Ptr;

    // The rectangle of a word's rotated box divided by the DPI scale: the long side lies along
    // Width; an upright box (taller than wide) is turned by -90 degrees.
    static Rect CreateRectangle(const OCR::Models::OcrWord& word, const OCR::Models::OcrResult& result, double scale);

    // The new rectangles of a result, in reading order: words whose analysis says they are not
    // worth a lookup are skipped, and so are words within 5 units (both axes) of one in
    // `existing`. Throws OperationCanceled when the token is cancelled before a line.
    static std::vector<Rect> Build(const std::vector<Rect>& existing, const OCR::Models::OcrResult& result,
                                   double scale, const Platform::CancellationToken& token = {});

    // Links runs of a wrapped word: i and i+1 join while i's word continues on the next line and
    // i+1 is the first word of another line. Each piece of a run of two or more lists the others.
    static void LinkWrappedWords(const std::vector<Rect>& rectangles);

    // Where gamepad focus starts: the first active rectangle, else the first visited one, else the
    // anchor, else the top-most (then left-most) rectangle; null when there is none.
    static Rect FirstWord(const std::vector<Rect>& rectangles, const Rect& anchor);

    // The first word (lowest line, then word index) of the largest paragraph that has a rectangle.
    static Rect GamepadAnchor(const std::vector<Rect>& rectangles, const OCR::Models::OcrResult& result);
};

}  // namespace Lexiwand::Lookups::Logic
