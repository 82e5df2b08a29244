#include "Core/Segmentation/WordAnalyzers.h"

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

}  // namespace Lexiwand::Core::Segmentation
