#pragma once
// Where the translator's real test data lives (scripts/data/translate.sh): tiny GenAI-layout
// decoders and the Gemma 3 tokenizer with the oracle's token ids; and a configuration that
// names the sizes and digests of a model folder's files.

#include "Utils/TranslateGemma/ModelVerification.h"
#include "Utils/TranslateGemma/TranslateGemmaManifest.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace Lexiwand::Testing {

inline QString TranslateData(const QString& relative) {
    return QDir(TestDataDir()).filePath(QStringLiteral("translate/") + relative);
}

// Copies a tiny model folder ("successor", "counter") into `into`/`name` and returns that folder.
inline QString CopyTinyModel(const QString& model, const QString& into, const QString& name = QStringLiteral("cpu")) {
    const QDir source(TranslateData(QStringLiteral("models/") + model));
    const QString target = QDir(into).filePath(name);
    QDir().mkpath(target);
    for (const QString& file : source.entryList(QDir::Files)) QFile::copy(source.filePath(file), QDir(target).filePath(file));
    return target;
}

// The manifest JSON for the files of `folder`, as variant `variantId`.
inline QByteArray ManifestJson(const QString& folder, const QString& variantId = QStringLiteral("cpu")) {
    QJsonObject files;
    const QDir dir(folder);
    for (const QString& file : dir.entryList(QDir::Files)) {
        const QString path = dir.filePath(file);
        files.insert(file, QJsonObject{{QStringLiteral("Size"), static_cast<double>(QFileInfo(path).size())},
                                       {QStringLiteral("Sha256"),
                                        QString::fromLatin1(Utils::TranslateGemma::ModelVerification::Sha256Of(path).toHex())}});
    }
    return QJsonDocument(QJsonObject{{variantId, files}}).toJson();
}

// A manifest source that reads `file` (written by the test) each time.
inline std::function<Utils::TranslateGemma::TranslateGemmaManifest()> ManifestFrom(const QString& file) {
    return [file] { return Utils::TranslateGemma::TranslateGemmaManifest::Load(file, QProcessEnvironment()); };
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
}

}  // namespace Lexiwand::Testing
