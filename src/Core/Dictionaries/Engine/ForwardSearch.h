#pragma once
// Finds closing tokens in one text for a markup parser that moves forward through it. Each token
// remembers where its last search started and what it found, so a search from inside a stretch
// already searched is answered without scanning: a run of openers without their closing token
// costs one scan of the text instead of one scan each. Linear overall as long as the starting
// points never move back. Holds a view: the text must outlive it. One per parse; not thread-safe.

#include <QString>
#include <QStringView>

#include <vector>

namespace Lexiwand::Core::Dictionaries::Engine {

class ForwardSearch {
public:
    explicit ForwardSearch(QStringView text = {}) : m_text(text) {}

    // The same as text.indexOf(token, from): the first position at or after `from` where `token`
    // starts, -1 when there is none.
    qsizetype Find(QStringView token, qsizetype from) {
        Memo* memo = nullptr;
        for (Memo& m : m_memos)
            if (m.token == token) memo = &m;
        if (memo && from >= memo->from && (memo->found < 0 || from <= memo->found)) return memo->found;
        const qsizetype found = m_text.indexOf(token, from);
        if (memo) {
            memo->from = from;
            memo->found = found;
        } else {
            m_memos.push_back({token.toString(), from, found});
        }
        return found;
    }

private:
    struct Memo {
        QString token;
        qsizetype from;
        qsizetype found;  // -1: none from `from` on
    };
    QStringView m_text;
    std::vector<Memo> m_memos;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
