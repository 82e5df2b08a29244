/*
 * Wraps a vector and calls subscribed handlers after each change. A change runs in a fixed order:
 * CheckReentrancy, the edit of m_items, the property names, then the collection arguments, so
 * handlers already see the new contents. Both handler maps draw ids from one counter, and since
 * maps iterate by key, handlers run in the order they subscribed. m_notifying is above zero while
 * collection handlers run, and CheckReentrancy reads it to refuse nested changes.
 */
#pragma once
// Observable collections for view models: every change raises one CollectionChanged notification
// (and PropertyChanged for "Count" and "Item[]"); ObservableCollectionEx adds or removes many items
// with a single notification. UI-thread objects, no locks. A handler may not change the collection
// it is notified by while other handlers are subscribed (InvalidOperation), as the classic
// observable collection rules go.

#include "Platform/Exceptions.h"

#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace Lexiwand::Helpers {

enum class CollectionChangeAction { Add, Remove, Replace, Move, Reset };

// The side that does not apply stays empty with index -1: Add fills the new side, Remove the old
// one, Replace and Move both, and Reset neither. RemoveRange also leaves the old index at -1, so a
// handler must then find the items by value.
template <typename T>
struct CollectionChangedEventArgs {
    CollectionChangeAction Action;
    std::vector<T> NewItems;
    std::vector<T> OldItems;
    int NewStartingIndex = -1;
    int OldStartingIndex = -1;
};

template <typename T>
class ObservableCollection {
public:
    using CollectionHandler = std::function<void(const CollectionChangedEventArgs<T>&)>;
    using PropertyHandler = std::function<void(const QString&)>;

    ObservableCollection() = default;
    explicit ObservableCollection(std::vector<T> items) : m_items(std::move(items)) {}
    // A copy would take the subscriptions along, and handlers would hear from a collection they
    // never subscribed to.
    ObservableCollection(const ObservableCollection&) = delete;
    ObservableCollection& operator=(const ObservableCollection&) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    // at() throws std::out_of_range for a bad index; -1 turns into a huge size_t and is caught as
    // well.
    const T& operator[](int index) const { return m_items.at(static_cast<size_t>(index)); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    const std::vector<T>& Items() const { return m_items; }
    int IndexOf(const T& item) const {
        auto it = std::find(m_items.begin(), m_items.end(), item);
        return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
    }

    void Add(T item) { Insert(Count(), std::move(item)); }
    // `index` must lie between 0 and Count(), as the iterator arithmetic is not checked. The
    // vector gets a copy because the item itself is moved into the arguments afterwards.
    void Insert(int index, T item) {
        CheckReentrancy();
        m_items.insert(m_items.begin() + index, item);
        RaiseCountAndItems();
        Raise({CollectionChangeAction::Add, {std::move(item)}, {}, index, -1});
    }
    bool Remove(const T& item) {
        // `item` may refer to an element of this collection; only its index is used from here on,
        // so the erase cannot leave a dangling reference in use.
        const int index = IndexOf(item);
        if (index < 0) return false;
        RemoveAt(index);
        return true;
    }
    void RemoveAt(int index) {
        CheckReentrancy();
        // at() also checks the range before the unchecked erase, and the copy keeps the item
        // available for the notification.
        T removed = m_items.at(static_cast<size_t>(index));
        m_items.erase(m_items.begin() + index);
        RaiseCountAndItems();
        Raise({CollectionChangeAction::Remove, {}, {std::move(removed)}, -1, index});
    }
    void SetItem(int index, T item) {
        CheckReentrancy();
        T old = std::exchange(m_items.at(static_cast<size_t>(index)), item);
        Raise(QStringLiteral("Item[]"));
        Raise({CollectionChangeAction::Replace, {std::move(item)}, {std::move(old)}, index, index});
    }
    // `newIndex` is the position after the item has been taken out: moving 0 to 2 in A B C D
    // leaves B C D and then gives B C A D. It must be below Count(); only `oldIndex` is checked.
    void Move(int oldIndex, int newIndex) {
        CheckReentrancy();
        T item = m_items.at(static_cast<size_t>(oldIndex));
        m_items.erase(m_items.begin() + oldIndex);
        m_items.insert(m_items.begin() + newIndex, item);
        Raise(QStringLiteral("Item[]"));
        Raise({CollectionChangeAction::Move, {item}, {item}, newIndex, oldIndex});
    }
    // Notifies even when the collection was already empty, and does not hand over the removed
    // items.
    void Clear() {
        CheckReentrancy();
        m_items.clear();
        RaiseCountAndItems();
        Raise({CollectionChangeAction::Reset, {}, {}, -1, -1});
    }

    int SubscribeCollectionChanged(CollectionHandler handler) {
        // The increment comes first, so ids start at 1 and 0 is never handed out.
        m_collectionHandlers.emplace(++m_nextId, std::move(handler));
        return m_nextId;
    }
    int SubscribePropertyChanged(PropertyHandler handler) {
        m_propertyHandlers.emplace(++m_nextId, std::move(handler));
        return m_nextId;
    }
    // An id belongs to just one of the maps, so erasing from both is harmless, and an unknown id
    // is ignored.
    void Unsubscribe(int id) {
        m_collectionHandlers.erase(id);
        m_propertyHandlers.erase(id);
    }

protected:
    // A lone handler may change the collection, since no other handler is left waiting with
    // outdated arguments. With two or more, the later ones would get indexes that no longer match
    // the contents. Property handlers do not raise m_notifying.
    void CheckReentrancy() const {
        if (m_notifying > 0 && m_collectionHandlers.size() > 1)
            throw Platform::InvalidOperation(
                QStringLiteral("Cannot change the collection during a CollectionChanged event."));
    }
    void RaiseCountAndItems() {
        Raise(QStringLiteral("Item[]"));
        Raise(QStringLiteral("Count"));
    }
    void Raise(const QString& property) {
        // Iterating over a copy lets a handler subscribe or unsubscribe during the loop. A handler
        // removed midway is still called this time.
        auto handlers = m_propertyHandlers;
        for (auto& [id, handler] : handlers) handler(property);
    }
    void Raise(const CollectionChangedEventArgs<T>& args) {
        auto handlers = m_collectionHandlers;
        ++m_notifying;
        try {
            for (auto& [id, handler] : handlers) handler(args);
        } catch (...) {
            // Without this decrement one throwing handler would block later changes for good once
            // two handlers are subscribed. The change itself stays in place, and the remaining
            // handlers are not called.
            --m_notifying;
            throw;
        }
        --m_notifying;
    }

    std::vector<T> m_items;

private:
    std::map<int, CollectionHandler> m_collectionHandlers;
    std::map<int, PropertyHandler> m_propertyHandlers;
    int m_nextId = 0;
    int m_notifying = 0;
};

// The base class depends on T, so its members are found only through this->.
template <typename T>
class ObservableCollectionEx : public ObservableCollection<T> {
public:
    using ObservableCollection<T>::ObservableCollection;

    // Appends the items with one Add notification (none for an empty range).
    template <typename Range>
    void AddRange(const Range& items) {
        this->CheckReentrancy();
        // The copy allows the collection itself to be passed: inserting a vector's own range into
        // it is not allowed.
        std::vector<T> added(std::begin(items), std::end(items));
        if (added.empty()) return;
        this->m_items.insert(this->m_items.end(), added.begin(), added.end());
        this->RaiseCountAndItems();
        // Must be computed before `added` is moved away. Adding 2 items to 3 gives a count of 5
        // and a start of 3.
        const int start = this->Count() - static_cast<int>(added.size());
        this->Raise(CollectionChangedEventArgs<T>{CollectionChangeAction::Add, std::move(added), {}, start, -1});
    }

    // Removes the first equal occurrence of each item with one Remove notification at index -1
    // naming the items actually removed (none when nothing was). The items may come from the
    // collection itself.
    template <typename Range>
    void RemoveRange(const Range& items) {
        this->CheckReentrancy();
        // Copied first because the erases below would invalidate a range that belongs to the
        // collection.
        std::vector<T> requested(std::begin(items), std::end(items));
        std::vector<T> removed;
        for (const T& item : requested) {
            // Each request removes one occurrence: from A B A, asking for A leaves B A, and asking
            // for A twice leaves B. Requests without a match are skipped.
            auto it = std::find(this->m_items.begin(), this->m_items.end(), item);
            if (it == this->m_items.end()) continue;
            this->m_items.erase(it);
            removed.push_back(item);
        }
        if (removed.empty()) return;
        this->RaiseCountAndItems();
        this->Raise(CollectionChangedEventArgs<T>{CollectionChangeAction::Remove, {}, std::move(removed), -1, -1});
    }
};

}  // namespace Lexiwand::Helpers
