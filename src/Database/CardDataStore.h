#pragma once
// Reading and writing saved cards in the word database (tables Cards and Resources, see
// docs/WordDatabase.md). Only the cards service calls it, with a connection of its own per
// operation; every operation runs its statements on the thread pool and resumes the caller in its
// own context.
//
// Adding and updating run in one transaction each, so a failure leaves neither half a card nor a
// card without its media rows. Deleting a card deletes its resource rows with it (the foreign key
// cascades). Failures of the database propagate as SqliteException; the texts of the other
// failures are below.

#include "Core/SavedWords/Models/Card.h"
#include "Platform/Task.h"
#include "Sql/SqliteConnection.h"

#include <vector>

namespace Lexiwand::Database {

class CardDataStore {
public:
    using Card = Core::SavedWords::Models::Card;
    using CardPtr = Core::SavedWords::Models::CardPtr;

    // What a read of every card found.
    struct StoredCards {
        // In the database's order, each a new shared card the caller owns alone.
        std::vector<CardPtr> Cards;
        // Card rows left out because one of their columns, or one of their media rows, could not be
        // read (a damaged date, GUID or an Id beyond 32 bits). Their rows stay as they are: the
        // program never writes a card it did not read, nor the media rows of one.
        int SkippedRows = 0;
        // Why the first of them was left out.
        QString FirstProblem;
    };

    // Every readable card with its resources; one damaged row does not hide the others. Resource
    // rows whose card is gone are left out (not counted). Throws only when the tables themselves
    // cannot be read.
    static Platform::Task<StoredCards> GetAllCardsAsync(Sql::SqliteConnection& connection);
    // Stores the card and its resources and returns the stored copy (a new card with its Id and
    // stored resources); `card` is not changed. Throws InvalidOperation "Failed to insert Card to
    // db." when the insert returns nothing.
    static Platform::Task<Card> AddCardAsync(Sql::SqliteConnection& connection, Card card);
    // Writes the changeable columns and replaces the card's resource rows; sets each resource's Id
    // and CardId in place. Throws ArgumentError "Card must have a valid Id to be updated." before
    // any statement for an Id of 0 or less, InvalidOperation "Failed to update Card." when the row is
    // gone (nothing changes then), "Failed to update Resource CardId." when a resource insert returns
    // nothing.
    static Platform::Task<void> UpdateCardAsync(Sql::SqliteConnection& connection, Card& card);
    // Deletes the cards of these ids, 500 to a statement; nothing for an empty list.
    static Platform::Task<void> DeleteCardsAsync(Sql::SqliteConnection& connection, std::vector<int32_t> ids);

    static constexpr int kDeleteChunk = 500;
};

}  // namespace Lexiwand::Database
