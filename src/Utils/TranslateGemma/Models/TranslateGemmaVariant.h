#pragma once
// A build of the local translation model: its folder and server path segment, the suffix of its
// resource keys, its expected size and its files (the same list for every variant, in download
// order).

#include <QString>
#include <QStringList>

#include <cstdint>

namespace Lexiwand::Utils::TranslateGemma::Models {

struct TranslateGemmaVariant {
    QString Id;              // "cpu" or "gpu"
    QString ResourceSuffix;  // "Cpu" or "Gpu"
    int64_t ApproximateBytes = 0;
    QStringList Files;

    bool operator==(const TranslateGemmaVariant&) const = default;

    static const TranslateGemmaVariant& Cpu();
    static const TranslateGemmaVariant& Gpu();
    static QStringList FileNames();
};

// Which translation engine the settings select.
enum class TranslationEngine : int32_t { LexiwandAI = 0, TranslateGemmaCpu = 1, TranslateGemmaGpu = 2 };

// Whether a variant can run on this machine.
enum class TranslateGemmaSupport : int32_t { Supported = 0, NoAvx2 = 1, NoGpu = 2, NotEnoughVideoMemory = 3 };

}  // namespace Lexiwand::Utils::TranslateGemma::Models
