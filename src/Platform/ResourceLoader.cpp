/*
 * Fills one hash of texts from the JSON tables of up to three language folders, on the first call
 * that needs it. std::call_once makes other threads wait for that load; afterwards the hash is
 * only read, so lookups need no lock.
 */
#include "Platform/ResourceLoader.h"

#include "Platform/PackageInfo.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

namespace Lexiwand::Platform {

namespace {
// Adds the texts of every table in <folder>/<language>/ (one file per area) that `into` lacks.
void Merge(const QString& folder, const QString& language, QHash<QString, QString>& into) {
    // Files are taken in name order, so when two in one folder share a key, the earlier name wins.
    QDir dir(folder + QLatin1Char('/') + language);
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        // A table that cannot be opened is skipped and one that does not parse adds nothing; the
        // remaining tables still load.
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = table.begin(); it != table.end(); ++it)
            if (!into.contains(it.key())) into.insert(it.key(), it.value().toString());
    }
}
}  // namespace

ResourceLoader::ResourceLoader(QString uiLanguage, QString stringsFolder)
    : m_uiLanguage(uiLanguage.isEmpty() ? QLocale::system().uiLanguages().value(0, QStringLiteral("en")) : uiLanguage),
      m_folder(stringsFolder) {
    // Folder names are matched with hyphens, so pt_BR becomes pt-BR.
    m_uiLanguage.replace(QLatin1Char('_'), QLatin1Char('-'));
}

void ResourceLoader::Load() const {
    const QString folder = m_folder.isEmpty() ? PackageInfo::InstalledPath() + QStringLiteral("/Assets/Strings") : m_folder;
    // Most specific first: Merge keeps the first text it sees for a key.
    Merge(folder, m_uiLanguage, m_strings);
    // pt-BR leads to the folder pt here. A plain en names the same folder three times, and the
    // repeats add nothing.
    Merge(folder, m_uiLanguage.section(QLatin1Char('-'), 0, 0).toLower(), m_strings);
    Merge(folder, QStringLiteral("en"), m_strings);
}

QString ResourceLoader::GetString(const QString& key) const {
    std::call_once(m_loaded, [this] { Load(); });
    return m_strings.value(key);
}

QString ResourceLoader::GetStringOr(const QString& key, const QString& fallback) const {
    const QString text = GetString(key);
    return text.isEmpty() ? fallback : text;
}

QStringList ResourceLoader::Keys() const {
    std::call_once(m_loaded, [this] { Load(); });
    QStringList keys = m_strings.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace Lexiwand::Platform
