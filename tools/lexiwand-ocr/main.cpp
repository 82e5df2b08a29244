// Runs the program's OCR layer on an image as a lookup would: the text around a point, analysed
// into words, the word under the point and its context HTML.
//
//   lexiwand-ocr IMAGE --point X,Y [--lang TAG] [--json]
//
// The time printed is that of a second recognition, on a warm engine. TAG is an OCR language tag ("zh-CN", "ja-JP", "en-US"; default "en-US"). Analysed words need the
// language's analyzer model installed in the local data folder.
#include "OCR/Logic/OcrEngine.h"
#include "OCR/Logic/OcrLayoutExtensions.h"
#include "OCR/Models/OcrLanguageHelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <iostream>

using namespace Lexiwand::OCR;
using nlohmann::ordered_json;

namespace {

// Recognises the same image at the same point twice and reports the second result, with its time,
// as text or JSON. main checks the arguments, finds the language and loads the image before it
// builds the engine, so bad input ends early. The result gives the word at the point, the word
// gives its context, and PrintText or Json receives all of them. Finding no word is a normal
// outcome with status 0; status 2 means bad arguments or an unknown language, and 1 an unreadable
// image or an exception.
int Usage() {
    std::fputs("usage: lexiwand-ocr IMAGE --point X,Y [--lang TAG] [--json]\n", stderr);
    return 2;
}

std::string Utf8(const QString& text) { return text.toStdString(); }

// The order is x, y, width, height: a box at (10, 20) that is 30 wide and 8 high becomes
// [10,20,30,8].
ordered_json Box(const cv::Rect& r) { return ordered_json::array({r.x, r.y, r.width, r.height}); }

// The word must come from this same result, because its line index is looked up there and the
// callers dereference the pointer.
const Models::OcrLine* LineOf(const Models::OcrResult& result, const Models::OcrWord& word) {
    return result.GetLineByIndex(word.LineIndex());
}

// Prints every recognised paragraph first, even when no word was hit, then the details of the
// word.
void PrintText(const Models::OcrResult& result, const Models::OcrWord* word, const std::optional<Models::OcrWordContext>& context,
               qint64 ms) {
    std::printf("recognised in %lld ms%s\n", static_cast<long long>(ms), result.IsPointFiltered() ? " (around the point)" : " (whole image)");
    for (const Models::OcrParagraph& paragraph : result.Paragraphs()) {
        std::printf("paragraph %d\n", paragraph.ParagraphId());
        for (const Models::OcrLine& line : paragraph.Lines()) {
            QStringList words;
            // The reading is added in brackets only when the analysis has one: 猫 with the reading
            // ねこ prints as 猫(ねこ), and a word without a reading prints alone.
            for (const Models::OcrWord& w : line.Words())
                words << (w.Analysis() && !w.Analysis()->Reading.isEmpty() ? w.Text() + u'(' + w.Analysis()->Reading + u')' : w.Text());
            std::printf("  %s\n", qPrintable(words.join(QStringLiteral(" | "))));
        }
    }
    // Returns before the word is dereferenced below.
    if (!word) {
        std::puts("no word at the point");
        return;
    }
    std::printf("word: %s", qPrintable(word->Text()));
    if (word->Analysis()) std::printf("  [%s, %s]", qPrintable(word->Analysis()->DictionaryForm), qPrintable(word->Analysis()->Reading));
    std::printf("\nline: %s\n", qPrintable(LineOf(result, *word)->Text()));
    if (context) {
        std::printf("context: %s\n", qPrintable(context->ContextHtml));
        if (context->ContextReadingHtml) std::printf("with readings: %s\n", qPrintable(*context->ContextReadingHtml));
    }
}

// The ordered type keeps the keys in the order they are assigned. All five top-level keys are
// present in every case, with null for word, line or context when there is none.
ordered_json Json(const Models::OcrResult& result, const Models::OcrWord* word, const std::optional<Models::OcrWordContext>& context,
                  qint64 ms) {
    ordered_json out;
    out["elapsedMilliseconds"] = ms;
    out["isPointFiltered"] = result.IsPointFiltered();
    if (word) {
        // A word without analysis gets empty strings for dictionaryForm and reading, so the object
        // keeps the same keys.
        out["word"] = {{"text", Utf8(word->Text())},
                       {"dictionaryForm", word->Analysis() ? Utf8(word->Analysis()->DictionaryForm) : ""},
                       {"reading", word->Analysis() ? Utf8(word->Analysis()->Reading) : ""},
                       {"box", Box(word->BoundingRect())}};
        out["line"] = {{"text", Utf8(LineOf(result, *word)->Text())}};
    } else {
        out["word"] = nullptr;
        out["line"] = nullptr;
    }
    // Both branches are wrapped in ordered_json because the conditional operator needs one common
    // type.
    out["context"] = context ? ordered_json(Utf8(context->ContextHtml)) : ordered_json(nullptr);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Removed before the loop, so the flag may stand anywhere and the loop, which rejects unknown
    // options, does not meet it.
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    QString image, tag = QStringLiteral("en-US");
    std::optional<cv::Point> point;
    for (int i = 0; i < args.size(); ++i) {
        // As the last argument, "--point" has no value; it then fails the other tests too, as it
        // starts with "--", and ends in Usage().
        if (args[i] == u"--point" && i + 1 < args.size()) {
            const QStringList xy = args[++i].split(u',');
            // Starting as false also rejects a value without exactly two parts: "12" never reaches
            // toInt, while "12,x" sets okX but not okY.
            bool okX = false, okY = false;
            if (xy.size() == 2) point = cv::Point(xy[0].toInt(&okX), xy[1].toInt(&okY));
            if (!okX || !okY) return Usage();
        } else if (args[i] == u"--lang" && i + 1 < args.size()) {
            tag = args[++i];
        } else if (image.isEmpty() && !args[i].startsWith(u"--")) {
            // Only the first plain argument is taken as the image; a second one finds it already
            // set and ends in Usage().
            image = args[i];
        } else {
            return Usage();
        }
    }
    if (image.isEmpty() || !point) return Usage();

    Models::OcrLanguagePtr language;
    for (const auto& candidate : Models::OcrLanguageHelper::AvailableOcrLanguages())
        if (candidate->LanguageTag() == tag) language = candidate;
    if (!language) {
        std::fprintf(stderr, "lexiwand-ocr: '%s' is not an OCR language\n", qPrintable(tag));
        return 2;
    }
    // imread reports failure by returning an empty matrix, not by throwing, hence the check that
    // follows.
    const cv::Mat pixels = cv::imread(image.toStdString(), cv::IMREAD_COLOR);
    if (pixels.empty()) {
        std::fprintf(stderr, "lexiwand-ocr: cannot read the image %s\n", qPrintable(image));
        return 1;
    }
    try {
        Logic::OcrEngine engine(language);
        engine.RecognizeWordOnPoint(pixels, *point, nullptr, {});  // the first run initialises the runtime
        // Started after the first run, so start-up work done there is not counted.
        QElapsedTimer timer;
        timer.start();
        const Models::OcrResultPtr result = engine.RecognizeWordOnPoint(pixels, *point, nullptr, {});
        const qint64 ms = timer.elapsed();
        // Stands in for a null result, so the code below needs no null checks. It lives in this
        // scope because found may refer to it until the output is written.
        const Models::OcrResult empty;
        const Models::OcrResult& found = result ? *result : empty;
        const Models::OcrWord* word = Logic::OcrLayoutExtensions::GetWordAtPoint(found, cv::Point2f(*point));
        // The context is asked for only when there is a word to dereference.
        const auto context = word ? Logic::OcrLayoutExtensions::GetOcrWordContext(found, *word, 1.0) : std::nullopt;
        if (json)
            std::cout << Json(found, word, context, ms).dump() << '\n';
        else
            PrintText(found, word, context, ms);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lexiwand-ocr: %s\n", e.what());
        return 1;
    }
    return 0;
}
