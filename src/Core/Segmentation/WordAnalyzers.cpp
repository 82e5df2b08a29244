/*
 * Maps three language codes to the process-wide segmenter services; the sweep uses the same lookup
 * to reach each service's model.
 */
#include "Core/Segmentation/WordAnalyzers.h"

#include "Core/Segmentation/AnalyzerModel.h"
#include "Core/Segmentation/Chinese/ChineseSegmenterService.h"
#include "Core/Segmentation/Japanese/JapaneseSegmenterService.h"
#include "Core/Segmentation/Korean/KoreanSegmenterService.h"

namespace Lexiwand::Core::Segmentation {

IWordAnalyzer* WordAnalyzers::ForLanguage(const QString& languageCode) {
    if (languageCode == u"ja") return &Japanese::JapaneseSegmenterService::Instance();
    if (languageCode == u"zh") return &Chinese::ChineseSegmenterService::Instance();
    if (languageCode == u"ko") return &Korean::KoreanSegmenterService::Instance();
    return nullptr;
}

void WordAnalyzers::SweepPackLeftovers(const QDateTime& before) {
    // ForLanguage's result is dereferenced directly, so a code added here needs its branch there
    // first.
    for (const char* code : {"ja", "zh", "ko"}) ForLanguage(QString::fromLatin1(code))->Model().SweepLeftovers(before);
}

}  // namespace Lexiwand::Core::Segmentation
