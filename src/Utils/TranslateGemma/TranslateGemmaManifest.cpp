/*
 * Reads the expected size and digest of each model file from JSON and answers per variant whether
 * the set is complete. Load drops entries it cannot use instead of failing, and FilesFor later
 * turns such a gap into "not configured". MissingMessage words that outcome for the user.
 */
#include "Utils/TranslateGemma/TranslateGemmaManifest.h"

#include "Helpers/PackageHelper.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace Lexiwand::Utils::TranslateGemma {

TranslateGemmaManifest TranslateGemmaManifest::Load() {
    return Load(DefaultFile(), QProcessEnvironment::systemEnvironment());
}

QString TranslateGemmaManifest::DefaultFile() {
    return Helpers::PackageHelper::LocalFolderPath() + QStringLiteral("/translategemma.json");
}

TranslateGemmaManifest TranslateGemmaManifest::Load(const QString& file, const QProcessEnvironment& environment) {
    TranslateGemmaManifest manifest;
    // A variable that is set replaces the default file entirely: if the file it names cannot be
    // read, the manifest is empty and the default file is not tried. A blank value counts as
    // unset.
    const QString fromEnvironment = environment.value(QString::fromLatin1(kVariable)).trimmed();
    QFile input(fromEnvironment.isEmpty() ? file : fromEnvironment);
    if (!input.open(QIODevice::ReadOnly)) return manifest;
    const QJsonObject root = QJsonDocument::fromJson(input.read(1 << 20)).object();
    for (auto variant = root.begin(); variant != root.end(); ++variant) {
        const QJsonObject files = variant.value().toObject();
        Files& out = manifest.m_variants[variant.key()];
        for (auto entry = files.begin(); entry != files.end(); ++entry) {
            const QJsonObject fields = entry.value().toObject();
            // A missing or non-numeric size becomes -1, which the range test below rejects.
            const double size = fields.value(QStringLiteral("Size")).toDouble(-1);
            const QByteArray hex = fields.value(QStringLiteral("Sha256")).toString().trimmed().toLatin1();
            const QByteArray digest = QByteArray::fromHex(hex);
            // The upper bound stays under 2^53 (about 9.007e15), up to which a double holds every
            // whole number, so the cast to int64_t is exact for whole sizes.
            if (size < 0 || size > 9.0e15 || hex.size() != 64 || digest.size() != 32) continue;
            out[entry.key()] = Downloads::ExpectedFile{static_cast<int64_t>(size), digest};
        }
    }
    return manifest;
}

std::optional<TranslateGemmaManifest::Files> TranslateGemmaManifest::FilesFor(const Models::TranslateGemmaVariant& variant) const {
    const auto found = m_variants.find(variant.Id);
    if (found == m_variants.end()) return std::nullopt;
    Files files;
    // The variant's own list drives the lookup: one absent name gives nullopt, so callers never
    // get a partial set, and extra names in the JSON are ignored.
    for (const QString& name : variant.Files) {
        const auto file = found->second.find(name);
        if (file == found->second.end()) return std::nullopt;
        files.insert(*file);
    }
    return files;
}

QString TranslateGemmaManifest::MissingMessage(const Models::TranslateGemmaVariant& variant) {
    return QStringLiteral("The local translation model \"%1\" is not configured: no size and SHA-256 digest for each of its "
                          "files in %2 or the file named by %3.")
        .arg(variant.Id, DefaultFile(), QString::fromLatin1(kVariable));
}

}  // namespace Lexiwand::Utils::TranslateGemma
