#include "Database/CardDataStore.h"

#include "Platform/Exceptions.h"
#include "Sql/SqliteCommand.h"
#include "Sql/SqliteConnectionExtensions.h"

#include <QHash>
#include <QSet>

#include <span>

namespace Lexiwand::Database {

using Core::SavedWords::Models::Resource;
using Sql::SqliteConnectionExtensions;

namespace {

// Runs `body` inside BEGIN IMMEDIATE … COMMIT, rolling back when it throws.
template <typename Body>
Platform::Task<void> InTransaction(Sql::SqliteConnection& connection, Body body) {
    co_await SqliteConnectionExtensions::ExecuteAsync(connection, Sql::SqlText("BEGIN IMMEDIATE;"));
    std::exception_ptr failure;
    try {
        co_await body();
        co_await SqliteConnectionExtensions::ExecuteAsync(connection, Sql::SqlText("COMMIT;"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (connection.IsInTransaction()) {
            try {
                co_await SqliteConnectionExtensions::ExecuteAsync(connection, Sql::SqlText("ROLLBACK;"));
            } catch (...) {
                // The original failure says more; a failed rollback ends with the connection anyway.
            }
        }
        std::rethrow_exception(failure);
    }
}

Platform::Task<std::optional<Resource>> InsertResource(Sql::SqliteConnection& connection, int32_t cardId,
                                                       const Resource& resource) {
    co_return co_await SqliteConnectionExtensions::QuerySingleAsync<Resource>(
        connection,
        {"INSERT INTO Resources (CardId, Filename, ResourceType, LanguageTag, CropRect, ContextRect)\r\n"
         "    VALUES (\r\n"
         "        {}, {}, {}, {}, {}, {})\r\n"
         "    RETURNING *;",
         cardId, resource.Filename, resource.ResourceType, resource.LanguageTag, Resource::FormatRect(resource.CropRect),
         Resource::FormatRect(resource.ContextRect)});
}

// A reader's row for the row mappers, which ask for every column by name on every row: the
// ordinal found for a name is remembered, and since the mappers ask in the same order each row,
// the next remembered name is tried first. Names are compared, never trusted by address.
class RememberedColumns final : public Sql::IDataRecord {
public:
    explicit RememberedColumns(const Sql::SqliteDataReader& reader) : m_reader(reader) {}

    int FieldCount() const override { return m_reader.FieldCount(); }
    QString GetName(int ordinal) const override { return m_reader.GetName(ordinal); }
    int GetOrdinal(QStringView name) const override {
        const size_t count = m_asked.size();
        for (size_t tried = 0; tried < count; ++tried) {
            const size_t at = (m_next + tried) % count;
            if (m_asked[at].first == name) {
                m_next = at + 1;
                return m_asked[at].second;
            }
        }
        const int ordinal = m_reader.GetOrdinal(name);
        m_asked.emplace_back(name.toString(), ordinal);
        m_next = m_asked.size();
        return ordinal;
    }
    Sql::ColumnValueType GetValueType(int ordinal) const override { return m_reader.GetValueType(ordinal); }
    int64_t GetInt64(int ordinal) const override { return m_reader.GetInt64(ordinal); }
    double GetDouble(int ordinal) const override { return m_reader.GetDouble(ordinal); }
    QString GetString(int ordinal) const override { return m_reader.GetString(ordinal); }
    QByteArray GetBlob(int ordinal) const override { return m_reader.GetBlob(ordinal); }

private:
    const Sql::SqliteDataReader& m_reader;
    mutable std::vector<std::pair<QString, int>> m_asked;  // in the order first asked
    mutable size_t m_next = 0;
};

// The one number `countQuery` answers: the size of a list about to be filled, so that nothing in it
// moves while it grows.
size_t CountRows(Sql::SqliteConnection& connection, Sql::SqlText countQuery) {
    Sql::SqliteCommand count(connection, std::move(countQuery));
    Sql::SqliteDataReader reader = count.ExecuteReader();
    return reader.Read() ? size_t(std::max<int64_t>(0, reader.GetInt64(0))) : 0;
}

// Calls `visit` with every row of `query`.
template <typename Visit>
void ForEachRow(Sql::SqliteConnection& connection, Sql::SqlText query, Visit visit) {
    Sql::SqliteCommand command(connection, std::move(query));
    Sql::SqliteDataReader reader = command.ExecuteReader();
    if (!reader.HasRows()) return;
    const RememberedColumns row(reader);
    while (reader.Read()) visit(row);
}

// What cannot be read of one row, as a line for the report.
QString ProblemOf(std::exception_ptr failure) {
    const QString text = Platform::MessageOf(failure);
    return text.isEmpty() ? QStringLiteral("unknown failure") : text;
}

// Every readable card, each in its own shared place. They are read a batch at a time and then
// moved there, so that the texts of a batch lie together in memory rather than between the large
// card objects: every search reads every text of every card. A row that cannot be mapped is
// counted and left out.
std::vector<CardDataStore::CardPtr> ReadCards(Sql::SqliteConnection& connection, CardDataStore::StoredCards& result) {
    using Card = CardDataStore::Card;
    constexpr size_t kBatch = 256;
    std::vector<CardDataStore::CardPtr> cards;
    cards.reserve(CountRows(connection, "SELECT COUNT(*) FROM Cards"));
    std::vector<Card> batch;
    batch.reserve(kBatch);
    const auto flush = [&] {
        for (Card& card : batch) cards.push_back(std::make_shared<Card>(std::move(card)));
        batch.clear();
    };
    ForEachRow(connection, "SELECT * FROM Cards", [&](const Sql::IDataRecord& row) {
        try {
            batch.emplace_back(row);
        } catch (...) {
            if (result.SkippedRows++ == 0) result.FirstProblem = ProblemOf(std::current_exception());
            return;
        }
        if (batch.size() == kBatch) flush();
    });
    flush();
    return cards;
}

// Every readable resource row; `unreadableOf` gets the card id of each row that cannot be mapped
// (when even that can be read), so that its card is left out rather than saved without it.
std::vector<Resource> ReadResources(Sql::SqliteConnection& connection, QSet<int64_t>& unreadableOf,
                                    QString& firstProblem) {
    std::vector<Resource> resources;
    resources.reserve(CountRows(connection, "SELECT COUNT(*) FROM Resources"));
    ForEachRow(connection, "SELECT * FROM Resources", [&](const Sql::IDataRecord& row) {
        try {
            resources.push_back(Resource::Map(row));
        } catch (...) {
            if (firstProblem.isEmpty()) firstProblem = ProblemOf(std::current_exception());
            const int ordinal = row.GetOrdinal(u"CardId");
            if (row.GetValueType(ordinal) == Sql::ColumnValueType::Integer) unreadableOf.insert(row.GetInt64(ordinal));
        }
    });
    return resources;
}

}  // namespace

Platform::Task<CardDataStore::StoredCards> CardDataStore::GetAllCardsAsync(Sql::SqliteConnection& connection) {
    // Both tables and their join in one trip to the pool: the start-up load is the one read of
    // every row, and the caller is usually the UI thread.
    StoredCards result;
    co_await Platform::RunOnPool([&] {
        connection.Open();
        std::vector<CardPtr> cards = ReadCards(connection, result);
        QSet<int64_t> unreadableMedia;
        QString mediaProblem;
        std::vector<Resource> resources = ReadResources(connection, unreadableMedia, mediaProblem);
        if (!unreadableMedia.isEmpty()) {
            const size_t before = cards.size();
            std::erase_if(cards, [&](const CardPtr& card) { return unreadableMedia.contains(card->Id); });
            if (result.FirstProblem.isEmpty() && cards.size() != before) result.FirstProblem = mediaProblem;
            result.SkippedRows += int(before - cards.size());
        }
        if (!resources.empty()) {
            QHash<int32_t, std::vector<Resource>> byCard;
            for (Resource& resource : resources) byCard[resource.CardId].push_back(std::move(resource));
            for (const CardPtr& card : cards) {
                auto group = byCard.find(card->Id);
                if (group != byCard.end()) card->Resources = std::move(*group);
            }
        }
        result.Cards = std::move(cards);
    });
    co_return std::move(result);
}

Platform::Task<CardDataStore::Card> CardDataStore::AddCardAsync(Sql::SqliteConnection& connection, Card card) {
    std::optional<Card> stored;
    auto body = [&]() -> Platform::Task<void> {
        stored = co_await SqliteConnectionExtensions::QuerySingleAsync<Card>(
            connection,
            {"INSERT INTO Cards (GUID, CreatedOnVersion, CreatedAt, UpdatedAt, OriginalWord, LanguageTag,\r\n"
             "    ExecutableName, WindowTitle, LongContextHtml, ContextReading, DictionaryForm, Definition,\r\n"
             "    DefinitionLanguageTag, WordTranslation, ContextTranslation, TranslationLanguageTag, Ipa, Reading,\r\n"
             "    PartOfSpeech, CefrLevel, Synonyms, Transliteration, Inflection, UsageLabels, Gender, Article, Forms,\r\n"
             "    Parts, Explanation)\r\n"
             "    VALUES ({}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},\r\n"
             "    {}, {}, {}, {}, {})\r\n"
             "    RETURNING *;",
             card.GUID, card.CreatedOnVersion, card.CreatedAt, card.UpdatedAt, card.OriginalWord, card.LanguageTag,
             card.ExecutableName, card.WindowTitle, card.LongContextHtml, card.ContextReading, card.DictionaryForm,
             card.Definition, card.DefinitionLanguageTag, card.WordTranslation, card.ContextTranslation,
             card.TranslationLanguageTag, card.Ipa, card.Reading, card.PartOfSpeech, card.CefrLevel, card.Synonyms,
             card.Transliteration, card.Inflection, card.UsageLabels, card.Gender, card.Article, card.Forms,
             card.Parts, card.Explanation});
        if (!stored) throw Platform::InvalidOperation(QStringLiteral("Failed to insert Card to db."));
        for (const Resource& resource : card.Resources) {
            auto row = co_await InsertResource(connection, stored->Id, resource);
            if (row) stored->Resources.push_back(std::move(*row));
        }
    };
    co_await InTransaction(connection, body);
    co_return std::move(*stored);
}

Platform::Task<void> CardDataStore::UpdateCardAsync(Sql::SqliteConnection& connection, Card& card) {
    if (card.Id <= 0) throw Platform::ArgumentError(QStringLiteral("Card must have a valid Id to be updated. (Parameter 'card')"));
    // Ids are set only once everything is committed, so a rolled-back update leaves the card as it was.
    std::vector<Resource> stored;
    auto body = [&]() -> Platform::Task<void> {
        auto row = co_await SqliteConnectionExtensions::QuerySingleAsync<Card>(
            connection,
            {"UPDATE Cards SET UpdatedAt = {}, OriginalWord = {}, LanguageTag = {}, ExecutableName = {},\r\n"
             "    WindowTitle = {}, LongContextHtml = {}, ContextReading = {}, DictionaryForm = {}, Definition = {},\r\n"
             "    DefinitionLanguageTag = {}, WordTranslation = {}, ContextTranslation = {},\r\n"
             "    TranslationLanguageTag = {}, Ipa = {}, Reading = {}, PartOfSpeech = {}, CefrLevel = {}, Synonyms = {},\r\n"
             "    Transliteration = {}, Inflection = {}, UsageLabels = {}, Gender = {}, Article = {}, Forms = {},\r\n"
             "    Parts = {}, Explanation = {}\r\n"
             "    WHERE Id = {}\r\n"
             "    RETURNING *;",
             card.UpdatedAt, card.OriginalWord, card.LanguageTag, card.ExecutableName, card.WindowTitle,
             card.LongContextHtml, card.ContextReading, card.DictionaryForm, card.Definition,
             card.DefinitionLanguageTag, card.WordTranslation, card.ContextTranslation, card.TranslationLanguageTag,
             card.Ipa, card.Reading, card.PartOfSpeech, card.CefrLevel, card.Synonyms, card.Transliteration,
             card.Inflection, card.UsageLabels, card.Gender, card.Article, card.Forms, card.Parts, card.Explanation,
             card.Id});
        if (!row) throw Platform::InvalidOperation(QStringLiteral("Failed to update Card."));
        co_await SqliteConnectionExtensions::ExecuteAsync(connection, {"DELETE FROM Resources WHERE CardId = {}", card.Id});
        for (const Resource& resource : card.Resources) {
            auto inserted = co_await InsertResource(connection, card.Id, resource);
            if (!inserted) throw Platform::InvalidOperation(QStringLiteral("Failed to update Resource CardId."));
            stored.push_back(std::move(*inserted));
        }
    };
    co_await InTransaction(connection, body);
    for (size_t i = 0; i < card.Resources.size() && i < stored.size(); ++i) {
        card.Resources[i].CardId = stored[i].CardId;
        card.Resources[i].Id = stored[i].Id;
    }
}

Platform::Task<void> CardDataStore::DeleteCardsAsync(Sql::SqliteConnection& connection, std::vector<int32_t> ids) {
    for (size_t start = 0; start < ids.size(); start += kDeleteChunk) {
        const size_t count = std::min<size_t>(kDeleteChunk, ids.size() - start);
        const std::span<const int> chunk(ids.data() + start, count);
        co_await SqliteConnectionExtensions::ExecuteAsync(
            connection, Sql::SqlText::FromIntegerList("DELETE FROM Cards WHERE Id IN (", chunk, ");"));
    }
}

}  // namespace Lexiwand::Database
