#pragma once
// Where the translator's real test data lives (scripts/data/translate.sh): tiny GenAI-layout
// decoders and the Gemma 3 tokenizer with the oracle's token ids.

#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

}  // namespace Lexiwand::Testing
