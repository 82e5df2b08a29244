/*
 * Runs the Glyphrake engine on an image and turns its findings into the program's own OCR result.
 * Recognize and RecognizeWordOnPoint both go through Run, which calls Detect for the raw lines,
 * Convert to group them into paragraphs, and BuildWords to correct the word boundaries. Run also
 * remembers the last detected areas and the region they cover, and Detect uses that memory to
 * decide whether areas passed back by a caller can replace a new detection. This state changes
 * between calls, so the calls must not overlap.
 */
#include "OCR/Logic/OcrEngine.h"

#include "Core/Segmentation/WordAnalyzers.h"
#include "Glyphrake/Exceptions.h"
#include "Helpers/PackageHelper.h"
#include "OCR/Logic/OcrHyphenWrapJoiner.h"
#include "OCR/Logic/OcrNoiseFilterHelper.h"
#include "OCR/Logic/OcrSorterHelper.h"
#include "OCR/Logic/OcrWordResegmenter.h"
#include "OCR/Logic/RecognitionModelCoverage.h"
#include "Platform/Exceptions.h"
#include "Platform/LookupTrace.h"

#include <QDir>
#include <opencv2/imgproc.hpp>

#include <map>

namespace Lexiwand::OCR::Logic {

using namespace Models;

namespace {

// The program's cancellation token as the engine asks for it.
class TokenCancellation final : public Glyphrake::ICancellation {
public:
    explicit TokenCancellation(Platform::CancellationToken token) : m_token(std::move(token)) {}
    bool IsCancellationRequested() const override { return m_token.IsCancellationRequested(); }
    Registration Register(std::function<void()> callback) const override {
        // The shared pointer lets the lambda carry the platform registration and stay copyable;
        // running the lambda disposes of that registration.
        auto registration = std::make_shared<Platform::CancellationRegistration>(m_token.Register(std::move(callback)));
        return Registration([registration] { registration->Dispose(); });
    }

private:
    Platform::CancellationToken m_token;
};

std::string Path(const QString& folder, const char* sub, const QString& file) {
    return QDir::toNativeSeparators(folder + u'/' + QLatin1String(sub) + u'/' + file).toStdString();
}

cv::RotatedRect Through(const std::array<cv::Point2f, 4>& points) {
    // Three corners determine a rectangle, so the fourth is not read.
    return RotatedRectThrough(points[0], points[1], points[2]);
}

}  // namespace

// The language is copied, not moved, into the delegated call: the order in which arguments are
// evaluated is unspecified, and a move could empty the pointer before ShortCode() is read.
OcrEngine::OcrEngine(OcrLanguagePtr language, QString modelsFolder, std::shared_ptr<Glyphrake::ModelLoader> loader)
    : OcrEngine(language, Core::Segmentation::WordAnalyzers::ForLanguage(language->ShortCode()), std::move(modelsFolder),
                std::move(loader)) {}

// The analyzer is not owned and must outlive the engine. It may be null, in which case BuildWords
// skips the resegmentation.
OcrEngine::OcrEngine(OcrLanguagePtr language, Core::Segmentation::IWordAnalyzer* analyzer, QString modelsFolder,
                     std::shared_ptr<Glyphrake::ModelLoader> loader)
    : m_language(std::move(language)), m_analyzer(analyzer), m_engine(std::move(loader)) {
    // Resolved once, so the engine and the coverage check look at the same models.
    const QString folder = modelsFolder.isEmpty() ? DefaultModelsFolder() : modelsFolder;
    m_engine.Init(OptionsFor(*m_language, folder));
    m_missingLetters = RecognitionModelCoverage::Check(*m_language, folder).MissingLetters;
}

OcrEngine::~OcrEngine() { m_engine.Dispose(); }

QString OcrEngine::DefaultModelsFolder() { return Helpers::PackageHelper::InstalledPath() + QStringLiteral("/Assets/OcrModels"); }

Glyphrake::GlyphrakeOptions OcrEngine::OptionsFor(const OcrLanguage& language, const QString& folder) {
    Glyphrake::GlyphrakeOptions options = Glyphrake::GlyphrakeOptions::Default();
    // Only the recognition model and the character list depend on the language; the detection
    // models are the same for all.
    options.DetModelPath = Path(folder, "Detection", QStringLiteral("PP-OCRv6_det_small.onnx"));
    options.DetModelPathOnCPU = Path(folder, "Detection", QStringLiteral("PP-OCRv6_det_tiny.onnx"));
    options.RecModelPath = Path(folder, "Recognition", language.RecognitionModelFile());
    options.KeysPath = Path(folder, "Dicts", language.CharacterListFile());
    return options;
}

OcrResultPtr OcrEngine::Recognize(const cv::Mat& image, const Platform::CancellationToken& cancellation) {
    return Run(image, std::nullopt, nullptr, cancellation);
}

OcrResultPtr OcrEngine::RecognizeWordOnPoint(const cv::Mat& image, cv::Point point, const OcrDetectedAreaList& areas,
                                             const Platform::CancellationToken& cancellation) {
    return Run(image, point, areas, cancellation);
}

OcrResultPtr OcrEngine::Run(const cv::Mat& image, std::optional<cv::Point> point, const OcrDetectedAreaList& areas,
                            const Platform::CancellationToken& cancellation) {
    cancellation.ThrowIfCancellationRequested();
    const TokenCancellation engineToken(cancellation);
    Glyphrake::OcrResult found;
    try {
        found = Detect(image, point, areas, engineToken);  // a BGRA capture as it is
    } catch (const Glyphrake::OperationCanceledError&) {
        throw Platform::OperationCanceled(QStringLiteral("The recognition was canceled."));
    }
    Platform::LookupTrace::Stamp("ocr");
    OcrResultPtr result = BuildWords(Convert(&found), m_analyzer);
    Platform::LookupTrace::Stamp("analysis");
    if (result && result->DetectedAreas()) {
        // Keeps the very list given to the caller, so that Detect can recognise it when it comes
        // back with a later point.
        m_knownAreas = result->DetectedAreas();
        // Given areas keep the region of the result they came from.
        if (!found.DetectedRegion.empty()) m_knownRegion = found.DetectedRegion;
    }
    return result;
}

Glyphrake::OcrResult OcrEngine::Detect(const cv::Mat& image, std::optional<cv::Point> point, const OcrDetectedAreaList& areas,
                                       const Glyphrake::ICancellation& cancellation) {
    if (!point) return m_engine.Detect(image, std::nullopt, nullptr, cancellation);
    // With detection around the point switched off and no areas to reuse, the engine gets the full
    // image together with the point.
    if (!m_detectAroundPoint && !areas) return m_engine.Detect(image, point, nullptr, cancellation);
    // Compares the pointers, not the contents: only the list from the latest remembered result
    // counts as known, because m_knownRegion describes that list alone.
    const bool known = areas && areas == m_knownAreas;
    // Known areas say nothing about text outside their region, so such a point needs a new
    // detection. The right and bottom edges are exclusive: a region 800 wide at x = 0 does not
    // contain x = 800.
    if (!areas || (known && !m_knownRegion.contains(*point))) return m_engine.DetectAroundPoint(image, *point, cancellation);
    std::vector<Glyphrake::DetectedArea> given;
    given.reserve(areas->size());
    for (const OcrDetectedArea& area : *areas) given.push_back({area.Points, area.Score});
    Glyphrake::OcrResult found = m_engine.Detect(image, point, &given, cancellation);
    // Areas of a window serve only a point over their text: anything else is the whole screen's
    // business, so that an unfiltered result always means the whole screen.
    const bool window = known && m_knownRegion != cv::Rect(0, 0, image.cols, image.rows);
    // For example, if the known region is 800x600 in a 1920x1080 image and the point hits no text,
    // the unfiltered result would cover only the window, so it is dropped and detection runs again
    // around the point. Had the region been the full 1920x1080, the result would be returned as it
    // is.
    if (window && !found.IsPointFiltered) return m_engine.DetectAroundPoint(image, *point, cancellation);
    return found;
}

// Groups the engine's lines by paragraph id, sorts each group, drops noise paragraphs and copies
// the detected areas. Line and word indexes are the engine's positions, so they can have gaps and
// need not follow the sorted order.
OcrResultPtr OcrEngine::Convert(const Glyphrake::OcrResult* found) {
    if (!found) return nullptr;
    OcrResult::Fields fields;
    fields.IsPointFiltered = found->IsPointFiltered;
    // Without lines, only IsPointFiltered is set and the detected areas are not passed on.
    if (found->Lines.empty()) return std::make_shared<const OcrResult>(std::move(fields));

    std::map<int32_t, ParagraphAlignment> alignments;
    // Needed because the maps iterate by id: lines with ids 5, 2, 5 give the order 5, 2, with two
    // lines in group 5 and one in group 2.
    std::vector<int32_t> order;  // paragraph ids by first occurrence
    std::map<int32_t, std::vector<OcrLine>> groups;
    for (size_t i = 0; i < found->Lines.size(); ++i) {
        const Glyphrake::OcrLine& engineLine = found->Lines[i];
        if (engineLine.Words.empty()) continue;  // its index is not reused
        std::vector<OcrWord> words;
        words.reserve(engineLine.Words.size());
        for (size_t j = 0; j < engineLine.Words.size(); ++j) {
            OcrWord::Fields word;
            word.Text = QString::fromStdU16String(engineLine.Words[j].Text);
            word.RotatedRect = Through(engineLine.Words[j].Points);
            word.LineIndex = static_cast<int32_t>(i);
            word.WordIndex = static_cast<int32_t>(j);
            words.emplace_back(std::move(word));
        }
        // Overwritten by each line, so the paragraph takes the alignment of its last line that has
        // words.
        alignments[engineLine.ParagraphId] = engineLine.Alignment;
        OcrLine::Fields line;
        line.LineIndex = static_cast<int32_t>(i);
        line.ParagraphId = engineLine.ParagraphId;
        line.Words = std::make_shared<const std::vector<OcrWord>>(std::move(words));
        line.RotatedRect = Through(engineLine.Points);
        auto [it, added] = groups.try_emplace(engineLine.ParagraphId);
        if (added) order.push_back(engineLine.ParagraphId);
        it->second.emplace_back(std::move(line));
    }
    std::vector<OcrParagraph> paragraphs;
    for (int32_t id : order) {
        std::vector<OcrLine>& lines = groups[id];
        // Must come before the lines are moved into the paragraph, which holds them as a const
        // vector.
        OcrSorterHelper::SortParagraphLines(lines);
        if (OcrNoiseFilterHelper::IsNoiseParagraph(lines)) continue;
        OcrParagraph::Fields paragraph;
        paragraph.ParagraphId = id;
        paragraph.Alignment = alignments[id];
        // Empties the group's vector; that is harmless because each id occurs only once in
        // `order`.
        paragraph.Lines = std::make_shared<const std::vector<OcrLine>>(std::move(lines));
        paragraphs.emplace_back(std::move(paragraph));
    }
    fields.Paragraphs = std::make_shared<const std::vector<OcrParagraph>>(std::move(paragraphs));
    auto detected = std::make_shared<std::vector<OcrDetectedArea>>();
    detected->reserve(found->DetectedAreas.size());
    // Copied from the engine's full list, so the areas of paragraphs dropped as noise are kept and
    // a later call given this list still covers them.
    for (const Glyphrake::DetectedArea& area : found->DetectedAreas) detected->push_back({area.Points, area.Score});
    fields.DetectedAreas = std::move(detected);
    return std::make_shared<const OcrResult>(std::move(fields));
}

OcrResultPtr OcrEngine::BuildWords(OcrResultPtr result, Core::Segmentation::IWordAnalyzer* analyzer) {
    if (!result) return nullptr;
    // Resegmentation runs first, so the hyphen joiner works on the corrected words. Without an
    // analyzer, only the joining takes place.
    OcrResult processed = analyzer ? OcrHyphenWrapJoiner::Join(OcrWordResegmenter::Resegment(*result, *analyzer))
                                   : OcrHyphenWrapJoiner::Join(*result);
    // When nothing changed, the caller gets the same object back instead of an equal copy.
    if (processed == *result) return result;
    return std::make_shared<const OcrResult>(std::move(processed));
}

}  // namespace Lexiwand::OCR::Logic
