// Runs the OCR engine on an image file and prints paragraphs, lines and words (text, score,
// corners) as JSON, with the time taken and the region detection looked at.
//
//   glyphrake-ocr IMAGE [--point X,Y [--full]] [--models DIR] [--char-boxes]
//
// With --point only the text around the point is read, detecting a window around it; --full
// detects the whole image first.
//
// DIR holds ch_PP-OCRv4_det_infer.onnx, ch_PP-OCRv4_rec_infer.onnx and ppocr_keys_v1.txt; it
// defaults to $LEXIWAND_TESTDATA/ocr.
#include "Glyphrake/Exceptions.h"
#include "Glyphrake/Glyphrake.h"
#include "Glyphrake/UnicodeHelper.h"

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>

using Glyphrake::UnicodeHelper;
using Json = nlohmann::ordered_json;

namespace {

// Gives an array of [x, y] pairs in the order of the points. The pairs become arrays, not objects,
// because their first element is a number.
Json Corners(const std::array<cv::Point2f, 4>& points) {
    Json corners = Json::array();
    for (const cv::Point2f& p : points) corners.push_back({p.x, p.y});
    return corners;
}

// The default branch also covers values without a case of their own, so the result is never null.
const char* AlignmentName(Glyphrake::ParagraphAlignment alignment) {
    switch (alignment) {
    case Glyphrake::ParagraphAlignment::Centre: return "Centre";
    case Glyphrake::ParagraphAlignment::Right: return "Right";
    default: return "Left";
    }
}

// Groups the flat list of lines by paragraph id. The map sorts by id, while lines keep their order
// within a paragraph: ids 1, 0, 1 come out as paragraph 0 with one line, then paragraph 1 with
// two.
Json ToJson(const Glyphrake::OcrResult& result) {
    std::map<int, Json> paragraphs;
    for (const Glyphrake::OcrLine& line : result.Lines) {
        Json words = Json::array();
        for (const Glyphrake::OcrWord& word : line.Words)
            words.push_back({{"text", UnicodeHelper::ToUtf8(word.Text)}, {"score", word.Score}, {"corners", Corners(word.Points)}});
        // Indexing the map inserts a null value for a new id, so null marks the first line of a
        // paragraph. That line also supplies the alignment reported for the whole paragraph.
        Json& paragraph = paragraphs[line.ParagraphId];
        if (paragraph.is_null())
            paragraph = {{"id", line.ParagraphId}, {"alignment", AlignmentName(line.Alignment)}, {"lines", Json::array()}};
        paragraph["lines"].push_back({{"text", UnicodeHelper::ToUtf8(line.Text)},
                                      {"score", line.Score},
                                      {"detectionScore", line.DetectionScore},
                                      {"corners", Corners(line.Points)},
                                      {"words", words}});
    }
    const cv::Rect& region = result.DetectedRegion;
    Json out = {{"elapsedMilliseconds", result.ElapsedMilliseconds},
                {"isPointFiltered", result.IsPointFiltered},
                {"detectedAreas", result.DetectedAreas.size()},
                {"detectedRegion", {{"x", region.x}, {"y", region.y}, {"width", region.width}, {"height", region.height}}},
                {"paragraphs", Json::array()}};
    for (auto& [id, paragraph] : paragraphs) out["paragraphs"].push_back(std::move(paragraph));
    return out;
}

// Returns the exit code for wrong arguments, 2; an unreadable image or a failing engine gives 1.
int Usage() {
    std::fprintf(stderr, "usage: glyphrake-ocr IMAGE [--point X,Y [--full]] [--models DIR] [--char-boxes]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string image = argv[1];
    std::optional<cv::Point> point;
    const char* testData = std::getenv("LEXIWAND_TESTDATA");
    // A null pointer must not reach std::string, hence the test. --models later replaces this
    // whole path, including the "/ocr" part.
    std::string models = std::string(testData ? testData : "/var/cache/lexiwand/testdata") + "/ocr";
    bool charBoxes = false;
    bool full = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        int x = 0, y = 0;
        // Both numbers must parse for this branch to be taken: "40,60" sets the point, while "40"
        // alone falls through to the usage message. The extra increment skips the value just used.
        if (arg == "--point" && i + 1 < argc && std::sscanf(argv[i + 1], "%d,%d", &x, &y) == 2) {
            point = cv::Point(x, y);
            ++i;
        } else if (arg == "--models" && i + 1 < argc) {
            models = argv[++i];
        } else if (arg == "--char-boxes") {
            charBoxes = true;
        } else if (arg == "--full") {
            full = true;
        } else {
            return Usage();
        }
    }
    // imread reports failure with an empty picture instead of an exception, so this is checked
    // apart from the try block. IMREAD_COLOR gives three BGR channels whatever the file holds.
    const cv::Mat picture = cv::imread(image, cv::IMREAD_COLOR);
    if (picture.empty()) {
        std::fprintf(stderr, "glyphrake-ocr: cannot read the image %s\n", image.c_str());
        return 1;
    }
    try {
        Glyphrake::GlyphrakeOptions options = Glyphrake::GlyphrakeOptions::Default();
        options.DetModelPath = models + "/ch_PP-OCRv4_det_infer.onnx";
        options.RecModelPath = models + "/ch_PP-OCRv4_rec_infer.onnx";
        options.KeysPath = models + "/ppocr_keys_v1.txt";
        options.CharBoxesInsteadOfWordBoxes = charBoxes;
        ::Glyphrake::Glyphrake engine;
        engine.Init(options);
        // Only a point without --full takes the window path. With --full the point is still handed
        // to Detect; without a point, --full changes nothing and Detect gets an empty optional.
        const Glyphrake::OcrResult result =
            point && !full ? engine.DetectAroundPoint(picture, *point) : engine.Detect(picture, point);
        // Standard output receives nothing but the JSON, and messages go to standard error, so the
        // output can be piped into a parser. dump throws on invalid UTF-8, which the handler below
        // reports too.
        std::cout << ToJson(result).dump(2) << std::endl;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glyphrake-ocr: %s\n", e.what());
        return 1;
    }
    return 0;
}
