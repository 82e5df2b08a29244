-- The word database as the first release shipped it: saved cards and their media files.
-- Each script runs in one transaction together with its own history row.

CREATE TABLE IF NOT EXISTS "__EFMigrationsHistory" (
    "MigrationId" TEXT NOT NULL CONSTRAINT "PK___EFMigrationsHistory" PRIMARY KEY
);

-- AUTOINCREMENT: an identifier is never handed out twice, even after its card was deleted.
CREATE TABLE "Cards" (
    "Id" INTEGER NOT NULL CONSTRAINT "PK_Cards" PRIMARY KEY AUTOINCREMENT,
    "GUID" TEXT NOT NULL,
    "CreatedOnVersion" TEXT NOT NULL,
    "CreatedAt" TEXT NOT NULL,
    "UpdatedAt" TEXT NOT NULL,
    "OriginalWord" TEXT NOT NULL,
    "LanguageTag" TEXT NOT NULL,
    "ExecutableName" TEXT NOT NULL,
    "WindowTitle" TEXT NOT NULL,
    "LongContextHtml" TEXT NOT NULL,
    "ContextReading" TEXT NULL,
    "DictionaryForm" TEXT NULL,
    "Definition" TEXT NULL,
    "DefinitionLanguageTag" TEXT NULL,
    "Ipa" TEXT NULL,
    "Reading" TEXT NULL,
    "PartOfSpeech" TEXT NULL,
    "Forms" TEXT NULL,
    "Parts" TEXT NULL,
    "Explanation" TEXT NULL,
    "CefrLevel" TEXT NULL,
    "Synonyms" TEXT NULL,
    "Transliteration" TEXT NULL,
    "Inflection" TEXT NULL,
    "UsageLabels" TEXT NULL,
    "WordTranslation" TEXT NULL,
    "ContextTranslation" TEXT NULL,
    "TranslationLanguageTag" TEXT NULL
);

-- A card's media rows go with it (foreign keys are on for every connection of the program).
CREATE TABLE "Resources" (
    "Id" INTEGER NOT NULL CONSTRAINT "PK_Resources" PRIMARY KEY AUTOINCREMENT,
    "CardId" INTEGER NOT NULL,
    "Filename" TEXT NOT NULL,
    "ResourceType" INTEGER NOT NULL,
    "LanguageTag" TEXT NOT NULL,
    "CropRect" TEXT NULL,
    "ContextRect" TEXT NULL,
    CONSTRAINT "FK_Resources_Cards_CardId" FOREIGN KEY ("CardId") REFERENCES "Cards" ("Id") ON DELETE CASCADE
);

CREATE INDEX "IX_Resources_CardId" ON "Resources" ("CardId");

INSERT INTO "__EFMigrationsHistory" ("MigrationId") VALUES ('20250301120000_InitialCreate');
