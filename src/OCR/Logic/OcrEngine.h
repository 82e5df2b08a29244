#pragma once
// The real OCR engine for one OCR language: the Glyphrake engine over the model files shipped under
// "Assets/OcrModels" of the installed folder, the language's word analyzer, and the conversion of
// the engine's lines into the program's result (reading order, noise filter, re-segmentation along
// analyzer words, wrap joins).
//
// Construction loads the models (seconds, blocking) and throws what loading throws (a missing
// model file, a model that does not load). Calls: see IOcrEngine.

#include "Core/Segmentation/IWordAnalyzer.h"
#include "Glyphrake/Glyphrake.h"
#include "OCR/Logic/IOcrEngine.h"

#include <QString>

namespace Lexiwand::OCR::Logic {

class OcrEngine final : public IOcrEngine {
public:
    // modelsFolder: the folder holding "Detection", "Recognition" and "Dicts"; empty = the installed
    // "Assets/OcrModels". analyzer: the language's analyzer; by default WordAnalyzers::ForLanguage
    // of its short code (none for languages without one).
    explicit OcrEngine(Models::OcrLanguagePtr language, QString modelsFolder = {},
                       std::shared_ptr<Glyphrake::ModelLoader> loader = nullptr);
    OcrEngine(Models::OcrLanguagePtr language, Core::Segmentation::IWordAnalyzer* analyzer, QString modelsFolder,
              std::shared_ptr<Glyphrake::ModelLoader> loader = nullptr);
    ~OcrEngine() override;

    const Models::OcrLanguagePtr& Language() const override { return m_language; }
    QString MissingLetters() const override { return m_missingLetters; }
    // Whether a target point detects a window around it (the default) or the whole image, for
    // comparisons. Call before the first recognition.
    void SetDetectionAroundPoint(bool around) { m_detectAroundPoint = around; }
    Models::OcrResultPtr Recognize(const cv::Mat& image, const Platform::CancellationToken& cancellation) override;
    Models::OcrResultPtr RecognizeWordOnPoint(const cv::Mat& image, cv::Point point,
                                              const Models::OcrDetectedAreaList& areas,
                                              const Platform::CancellationToken& cancellation) override;

    // The engine's options for a language: library defaults with the four model paths.
    static Glyphrake::GlyphrakeOptions OptionsFor(const Models::OcrLanguage& language, const QString& modelsFolder);
    // The installed model folder, "<installed>/Assets/OcrModels".
    static QString DefaultModelsFolder();

    // The engine's lines as paragraphs in reading order, noise dropped; null for no engine result.
    static Models::OcrResultPtr Convert(const Glyphrake::OcrResult* result);
    // Re-segmentation (with an analyzer) and wrap joins.
    static Models::OcrResultPtr BuildWords(Models::OcrResultPtr result, Core::Segmentation::IWordAnalyzer* analyzer);

private:
    Models::OcrResultPtr Run(const cv::Mat& image, std::optional<cv::Point> point,
                             const Models::OcrDetectedAreaList& areas, const Platform::CancellationToken& cancellation);

    Glyphrake::OcrResult Detect(const cv::Mat& image, std::optional<cv::Point> point, const Models::OcrDetectedAreaList& areas,
                                const Glyphrake::ICancellation& cancellation);

    Models::OcrLanguagePtr m_language;
    QString m_missingLetters;
    Core::Segmentation::IWordAnalyzer* m_analyzer;
    Glyphrake::Glyphrake m_engine;
    // The areas of the last result and the image region they cover: a point inside it is served
    // from them, a point outside gets a detection of its own. Other area lists a caller hands in
    // are taken to cover the whole image.
    Models::OcrDetectedAreaList m_knownAreas;
    cv::Rect m_knownRegion;
    bool m_detectAroundPoint = true;
};

}  // namespace Lexiwand::OCR::Logic
