#pragma once
// Cut-outs of card screenshots for exports: the user's crop, or the sentence around the word
// widened by a margin, written once as JPEG into <local data>/anki_crops and reused by later
// exports. A screenshot keeps at most one cut-out there, named
// "<screenshot name without extension>_<x>-<y>-<w>-<h>[_sentence2]_q92_c111111.jpg" (the tail
// records the encoder's settings). Blocking file and image work; any thread.

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace Lexiwand::Core::SavedWords::Models {

class ScreencropExportCache {
public:
    struct Result {
        bool Success = false;
        QString Path;        // the file to put into the export
        QString ExportName;  // the name it goes in under
    };

    static QString FolderPath();
    // Without a rectangle the whole screenshot under its own name. Otherwise the cached cut-out,
    // made first when missing (the screenshot's other cut-outs are deleted). Any failure gives an
    // unsuccessful result and no report: the caller then exports the whole screenshot.
    static Result GetOrCreate(const QString& screenshotPath, const QString& screenshotFileName,
                              const std::optional<QRectF>& rect, bool sentence);
    // The rectangle cut out of an image of `imageSize`: `rect` within the image, or for a sentence
    // the rectangle widened by a margin, to at least a fifth of the image width and a height of
    // five quarters of its width.
    static QRect Grown(QRect rect, bool sentence, QSize imageSize);
    // Deletes the cut-outs of one screenshot; failures are ignored.
    static void Delete(const QString& screenshotFileName);
    // Deletes the folder with everything in it; failures are ignored.
    static void DeleteAll();
    static void TryDelete(const QString& path);
};

}  // namespace Lexiwand::Core::SavedWords::Models
