#pragma once
// The ".files.zip" media archive of a DSL dictionary, opened once for the reader's life. At open
// every member's position is recorded by exact and by case-insensitive name, so a request never
// walks the central directory. Reads are serialised by the archive's own lock. Members are
// inflated as they stream and capped at kMaxMemberLength: a forged size or a ZIP bomb yields
// nothing rather than a huge allocation.

#include "Core/Dictionaries/Engine/ArticleLimits.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace Lexiwand::Core::Dictionaries::Engine {

class DslMediaArchive {
public:
    static constexpr int64_t kMaxMemberLength = ArticleLimits::kMaxResourceLength;

    // Throws InvalidData when the file is not a readable ZIP archive.
    explicit DslMediaArchive(const QString& path, int64_t maxMemberLength = kMaxMemberLength);
    ~DslMediaArchive();
    DslMediaArchive(const DslMediaArchive&) = delete;
    DslMediaArchive& operator=(const DslMediaArchive&) = delete;

    // The member named `name` exactly, else the first whose name equals it ignoring case; nothing
    // when there is none, it is larger than the cap or it is damaged.
    std::optional<QByteArray> Read(const QString& name) const;
    qsizetype MemberCount() const { return m_exact.size(); }

private:
    struct Position {
        uint64_t directoryOffset;
        uint64_t fileNumber;
    };
    std::optional<QByteArray> ReadAt(const Position& position) const;

    void* m_zip = nullptr;
    int64_t m_maxMemberLength;
    QHash<QString, Position> m_exact;
    QHash<QString, Position> m_folded;
    mutable std::mutex m_lock;
};

}  // namespace Lexiwand::Core::Dictionaries::Engine
