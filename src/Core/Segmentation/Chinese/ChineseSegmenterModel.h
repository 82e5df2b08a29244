#pragma once
// The Chinese analyzer's model: "dict.txt", "hmm.txt" and "pinyin.txt" (with an optional VERSION
// and licence files) in <local data>/models/chinese.

#include "Core/Segmentation/AnalyzerModel.h"

#include <QStringList>

namespace Lexiwand::Core::Segmentation::Chinese {

class ChineseSegmenterModel : public AnalyzerModel {
public:
    // The files the segmenter needs, in the order they are looked for.
    static const QStringList& RequiredFiles();

    QString FolderName() const override { return QStringLiteral("chinese"); }
    QString DownloadPath() const override { return QStringLiteral("/models/chinese/chinese-segmenter-latest.zip"); }
    QString ArchiveFileName() const override { return QStringLiteral("chinese-segmenter-latest.zip"); }
    // Installed when all three required files exist in the folder.
    bool IsInstalled() const override;

protected:
    // Extracts the first entry named like each required file (at any depth in the archive) flat
    // into `folder`, then every entry named "VERSION" or "LICENSE…", then loads the model once to
    // check it. Throws InvalidData "The archive holds no <name>." for the first required file that
    // is missing, and the check's failure.
    void Unpack(ModelArchive& archive, const QString& folder, const Platform::CancellationToken& token) const override;
};

}  // namespace Lexiwand::Core::Segmentation::Chinese
