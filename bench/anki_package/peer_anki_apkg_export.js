// The same notes and media written by npm anki-apkg-export@4.0.3, for the package writer benchmark.
// usage: node peer_anki_apkg_export.js PEER_PACKAGE_DIR MANIFEST.json OUT.apkg
// Prints {"seconds": ..., "maxRssKb": ...}; the time covers reading the media, building and writing.
process.noDeprecation = true;
const fs = require('fs');
const path = require('path');

const [peerDir, manifestPath, out] = process.argv.slice(2);
const AnkiExport = require(path.join(peerDir, 'dist/index.js')).default;
const manifest = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));

const start = process.hrtime.bigint();
const apkg = new AnkiExport('Lexiwand Sample');
// anki-apkg-export never frees its prepared statements, and its sql.js 0.5 has a fixed 16 MB heap:
// unpatched it aborts after a few hundred notes. Free each statement after its one use.
const prepare = apkg.db.prepare.bind(apkg.db);
apkg.db.prepare = (sql) => {
  const statement = prepare(sql);
  const getAsObject = statement.getAsObject.bind(statement);
  statement.getAsObject = (parameters) => {
    const row = getAsObject(parameters);
    statement.free();
    return row;
  };
  return statement;
};
for (const media of manifest.media) apkg.addMedia(media.name, fs.readFileSync(media.path));
for (const note of manifest.notes) apkg.addCard(note.front, note.back);
apkg.save().then((zip) => {
  fs.writeFileSync(out, zip, 'binary');
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  process.stdout.write(JSON.stringify({ seconds, maxRssKb: process.resourceUsage().maxRSS }));
});
