#pragma once
// Localised strings by key, from Assets/Strings/<language>/*.json of the installed folder (flat JSON
// objects of key -> text, one file per area). Lookup order: the UI language with region ("pt-BR"), the language
// ("pt"), then English. An empty string means "no localised text"; callers fall back themselves.

#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>

namespace Lexiwand::Platform {

class ResourceLoader {
public:
    // uiLanguage: a BCP 47 tag; empty means the system's UI language. stringsFolder: empty means
    // <installed>/Assets/Strings.
    explicit ResourceLoader(QString uiLanguage = {}, QString stringsFolder = {});
    // Thread-safe; tables are read on first use.
    QString GetString(const QString& key) const;
    // The text of `key`, or `fallback` when no table has one (or it is empty).
    QString GetStringOr(const QString& key, const QString& fallback) const;
    // Every key that has a text in some table, sorted ordinally. Thread-safe.
    QStringList Keys() const;
    QString UiLanguage() const { return m_uiLanguage; }

private:
    void Load() const;
    QString m_uiLanguage;
    QString m_folder;
    mutable std::once_flag m_loaded;
    mutable QHash<QString, QString> m_strings;
};

}  // namespace Lexiwand::Platform
