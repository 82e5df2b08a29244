#pragma once
// What crash reports carry besides the failure: tags, extras, the user id and a level override.
// The reporter keeps one process-wide scope; each capture works on a copy that its scope callback
// may change without touching the process-wide one. Not thread-safe by itself: the reporter
// guards its own scope, and a capture's copy belongs to the capturing thread.

#include "Platform/CrashReporting.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

namespace Lexiwand::Utils::CrashReporting {

struct CrashEvent;

class CrashScope {
public:
    void SetTag(const QString& key, const QString& value) { m_tags.insert(key, value); }
    void RemoveTag(const QString& key) { m_tags.remove(key); }
    void SetExtra(const QString& key, const QJsonValue& value) { m_extras.insert(key, value); }
    // The identifier of the user (derived from the device identifier; never a name or address).
    void SetUser(const QString& id) { m_userId = id; }
    // Overrides the event's own level.
    void SetLevel(Platform::ReportLevel level) { m_level = level; }

    const QMap<QString, QString>& Tags() const { return m_tags; }
    const QJsonObject& Extras() const { return m_extras; }
    const QString& UserId() const { return m_userId; }

    // Adds the scope to the event; values the event already has win over the scope's.
    void ApplyTo(CrashEvent& event) const;

private:
    QMap<QString, QString> m_tags;
    QJsonObject m_extras;
    QString m_userId;
    std::optional<Platform::ReportLevel> m_level;
};

using ScopeCallback = std::function<void(CrashScope&)>;

}  // namespace Lexiwand::Utils::CrashReporting
