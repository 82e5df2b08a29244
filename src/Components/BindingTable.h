#pragma once
// A view's bindings to one observable source: property name → refresh. Attaching a new source
// drops the old connection first and refreshes everything; PropertyChanged(name) runs the
// refreshes registered for that name, an empty name runs them all. UI thread only.

#include "Platform/ObservableObject.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

namespace Lexiwand::Components {

class BindingTable {
public:
    BindingTable() = default;
    BindingTable(const BindingTable&) = delete;
    BindingTable& operator=(const BindingTable&) = delete;
    ~BindingTable() { Detach(); }

    // `refresh` runs when any of `names` changes (and on attach).
    void Add(std::initializer_list<const char*> names, std::function<void()> refresh);
    // Follows `source` (null: follows nothing, refreshes with no source).
    void Attach(Platform::ObservableObject* source);
    void Detach();
    void RefreshAll();
    void Refresh(const QString& name);

private:
    std::vector<std::function<void()>> m_refreshes;
    QHash<QString, std::vector<int>> m_byName;
    QPointer<Platform::ObservableObject> m_source;
    QMetaObject::Connection m_connection;
};

}  // namespace Lexiwand::Components
