#pragma once
// The sizes and SHA-256 digests the model files must have. The files come from a download and the
// runtime loads what they say, so what they must be is configuration, never built in and never
// taken from the download itself: the JSON file named by the environment variable
// LEXIWAND_TRANSLATEGEMMA_MANIFEST, else "translategemma.json" in the local data folder:
//
//   {"cpu": {"model.onnx": {"Size": 123, "Sha256": "<64 hex digits>"}, ...}, "gpu": {...}}
//
// A variant counts as configured only when every one of its files has a size and a digest. Read
// afresh on every call, so a changed file applies to the next download or load.

#include "Utils/Downloads/ILexiwandServerDownload.h"
#include "Utils/TranslateGemma/Models/TranslateGemmaVariant.h"

#include <QProcessEnvironment>

#include <map>
#include <optional>

namespace Lexiwand::Utils::TranslateGemma {

class TranslateGemmaManifest {
public:
    static constexpr const char* kVariable = "LEXIWAND_TRANSLATEGEMMA_MANIFEST";
    using Files = std::map<QString, Downloads::ExpectedFile>;

    // Never throws; an unreadable or malformed file counts as absent.
    static TranslateGemmaManifest Load();
    static TranslateGemmaManifest Load(const QString& file, const QProcessEnvironment& environment);
    static QString DefaultFile();

    // Every file of the variant with its size and digest, or none when any is missing.
    std::optional<Files> FilesFor(const Models::TranslateGemmaVariant& variant) const;
    // The sentence a failure shows when the variant is not configured.
    static QString MissingMessage(const Models::TranslateGemmaVariant& variant);

private:
    std::map<QString, Files> m_variants;
};

}  // namespace Lexiwand::Utils::TranslateGemma
