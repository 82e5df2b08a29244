#pragma once
// An analyzer whose language pack is installed while its folder holds "pack.bin", for the OCR
// language picker wherever it is placed (the settings page, onboarding).

#include "Core/Segmentation/AnalyzerModel.h"
#include "Core/Segmentation/IWordAnalyzer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Lexiwand::Testing {

// A pack that is installed while its folder holds "pack.bin".
class FakeModel : public Core::Segmentation::AnalyzerModel {
public:
    explicit FakeModel(QString folder) : m_folder(std::move(folder)) {}
    QString FolderName() const override { return m_folder; }
    QString DownloadPath() const override { return QStringLiteral("/models/fake.zip"); }
    QString ArchiveFileName() const override { return QStringLiteral("fake.zip"); }
    bool IsInstalled() const override { return QFileInfo::exists(FolderPath() + QStringLiteral("/pack.bin")); }
    void Install() const {
        QDir().mkpath(FolderPath());
        QFile file(FolderPath() + QStringLiteral("/pack.bin"));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(2048, 'p'));
    }

protected:
    void Unpack(Core::Segmentation::ModelArchive&, const QString&, const Platform::CancellationToken&) const override {}

private:
    QString m_folder;
};

class FakeAnalyzer : public Core::Segmentation::IWordAnalyzer {
public:
    explicit FakeAnalyzer(QString folder) : model(std::move(folder)) {}
    const Core::Segmentation::AnalyzerModel& Model() const override { return model; }
    std::optional<std::vector<Core::Segmentation::AnalyzedWord>> Analyze(const QString&) override { return std::nullopt; }
    void Unload() override { ++unloads; }
    FakeModel model;
    int unloads = 0;
};

}  // namespace Lexiwand::Testing
