/*
 * Keeps the refreshes in one list, in the order added, and maps each property name to indices into
 * it, so a refresh registered under several names still runs just once in a full refresh.
 */
#include "Components/BindingTable.h"

namespace Lexiwand::Components {

void BindingTable::Add(std::initializer_list<const char*> names, std::function<void()> refresh) {
    const int index = static_cast<int>(m_refreshes.size());
    // Run by Attach, not here: added to an attached table, it waits for its next change.
    m_refreshes.push_back(std::move(refresh));
    for (const char* name : names) m_byName[QString::fromLatin1(name)].push_back(index);
}

void BindingTable::Attach(Platform::ObservableObject* source) {
    Detach();
    m_source = source;
    if (source)
        m_connection = QObject::connect(source, &Platform::ObservableObject::PropertyChanged, source,
                                        [this](const QString& name) { Refresh(name); });
    RefreshAll();
}

void BindingTable::Detach() {
    // The lambda captures this, so the connection must not outlive the table.
    if (m_connection) QObject::disconnect(m_connection);
    m_connection = {};
    m_source = nullptr;
}

void BindingTable::RefreshAll() {
    for (const auto& refresh : m_refreshes) refresh();
}

void BindingTable::Refresh(const QString& name) {
    if (name.isEmpty()) {
        RefreshAll();
        return;
    }
    const auto it = m_byName.constFind(name);
    if (it == m_byName.constEnd()) return;
    for (int index : *it) m_refreshes[index]();
}

}  // namespace Lexiwand::Components
