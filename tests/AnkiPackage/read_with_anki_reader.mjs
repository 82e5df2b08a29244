// Reads an Anki package's collection database with npm anki-reader and prints what it sees as JSON:
// the decks with their cards (id, note id, ordinal, fields by name) and the note types' names.
//
// usage: node read_with_anki_reader.mjs ANKI_READER_PACKAGE_DIR PACKAGE.apkg
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [readerDir, packagePath] = process.argv.slice(2);
const entry = path.join(readerDir, 'lib/src/index.js');
const { readAnkiCollection } = await import(pathToFileURL(entry));
// The reader's own ZIP library extracts the collection database.
const zip = createRequire(entry)('@zip.js/zip.js');

const reader = new zip.ZipReader(new zip.Uint8ArrayReader(new Uint8Array(await readFile(packagePath))));
const entries = await reader.getEntries();
const database = entries.find((e) => e.filename === 'collection.anki21');
if (!database) throw new Error('no collection.anki21 in the package');
const bytes = await database.getData(new zip.Uint8ArrayWriter());
await reader.close();

const collection = await readAnkiCollection(bytes);
const decks = [];
for (const [deckId, deck] of Object.entries(collection.getDecks())) {
  const cards = Object.entries(deck.getCards()).map(([cardId, card]) => ({
    id: cardId,
    noteId: card.getNoteId(),
    ord: card.getRawCard().ord,
    fields: card.getFields(),
  }));
  decks.push({ id: deckId, name: deck.getRawDeck().name, cards });
}
const models = Object.values(collection.getModels()).map((m) => m.getName());
process.stdout.write(JSON.stringify({ decks, models }));
