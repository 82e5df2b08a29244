#pragma once
// What the recognizer read from a list of crops, indexed like the crops.

#include "Glyphrake/WordInfo.h"

#include <opencv2/core/mat.hpp>

#include <array>
#include <string>
#include <vector>

namespace Glyphrake {

struct RecognitionOutput {
    // One word (or character) box of a line, in the caller's image pixels.
    struct WordEntry {
        std::u16string Text;
        std::array<cv::Point2f, 4> Points{};
        float Score = 0;
    };

    std::vector<cv::Mat> Crops;
    std::vector<std::u16string> Texts;
    std::vector<float> Scores;
    std::vector<WordInfo> WordInfos;  // an empty WordInfo per crop when word data was not asked for
    std::vector<std::vector<WordEntry>> LineWordBoxes;  // filled by BoxCalculatorHelper::Calculate
    bool HasResult = false;
    float ElapsedSeconds = 0;
};

}  // namespace Glyphrake
