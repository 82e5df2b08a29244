-- Version 2.0: grammatical gender and article of a saved word. Databases from before this script
-- are archived once ("words_before_2.0.zip") before it runs.

ALTER TABLE "Cards" ADD COLUMN "Gender" TEXT NULL;

ALTER TABLE "Cards" ADD COLUMN "Article" TEXT NULL;

INSERT INTO "__EFMigrationsHistory" ("MigrationId") VALUES ('20260812094500_AddGenderAndArticleToCards');
