// Builds the large Yomitan test dictionary with yomichan-dict-builder (an independent writer) from
// the EDICT conversion in the jmdict-simplified layout and the KANJIDIC2 conversion, then records
// what the peer reader yomichan-dict-reader answers for 1,000 random plain terms.
//   node dictionaries_yomitan.js JMDICT_JSON KANJIDIC2_JSON OUT_FOLDER
// Writes OUT_FOLDER/edict-yomitan.zip and OUT_FOLDER/peer-definitions.jsonl. Every fourth word is
// written as structured content; every third word gets a frequency row. Deterministic.
'use strict';
const fs = require('fs');
const path = require('path');
const { Dictionary, DictionaryIndex, TermEntry, KanjiEntry } = require('yomichan-dict-builder');
const Yomichan = require('yomichan-dict-reader');

const [jmdictPath, kanjidicPath, out] = process.argv.slice(2);

function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

function structured(word, form, tagNotes) {
  return {
    type: 'structured-content',
    content: {
      tag: 'ol',
      data: { content: 'glossary' },
      content: word.sense.map((sense) => ({
        tag: 'li',
        content: [
          ...sense.partOfSpeech.slice(0, 2).map((pos) => ({
            tag: 'span',
            title: tagNotes[pos] || pos,
            style: { fontSize: '0.8em', fontWeight: 'bold', marginRight: '0.25em' },
            data: { code: pos },
            content: pos,
          })),
          sense.gloss.map((gloss) => gloss.text).join('; '),
          ' ',
          { tag: 'a', href: `?query=${encodeURIComponent(form)}&wildcards=off`, content: '↗' },
        ],
      })),
    },
  };
}

async function build(zipName) {
  const jmdict = JSON.parse(fs.readFileSync(jmdictPath, 'utf8'));
  const dictionary = new Dictionary({ fileName: zipName });
  await dictionary.setIndex(
    new DictionaryIndex()
      .setTitle('EDICT test (ja-en)')
      .setRevision('2021-02-03')
      .setAuthor('EDRDG')
      .setDescription('EDICT and KANJIDIC2 written by yomichan-dict-builder for tests.')
      .setAttribution('Electronic Dictionary Research and Development Group, CC BY-SA 4.0')
      .setSourceLanguage('ja')
      .setTargetLanguage('en')
      .setFrequencyMode('rank-based')
      .build(),
  );
  const tagNotes = jmdict.tags;
  for (const [name, notes] of Object.entries(tagNotes))
    dictionary.addTag({ name, category: 'partOfSpeech', sortingOrder: 0, notes, popularityScore: 0 });
  const plain = [];
  let rank = 0;
  for (const [i, word] of jmdict.words.entries()) {
    const kana = word.kana.map((k) => k.text);
    const kanji = word.kanji.map((k) => k.text);
    const forms = kanji.length ? kanji : kana;
    const reading = kanji.length ? kana[0] || '' : '';
    const tags = [...new Set(word.sense.flatMap((s) => s.partOfSpeech))].filter((t) => tagNotes[t]).join(' ');
    for (const form of forms) {
      const entry = new TermEntry(form).setReading(reading).setDefinitionTags(tags).setSequenceNumber(Number(word.id));
      if (i % 4 === 0) {
        entry.addDetailedDefinition(structured(word, form, tagNotes));
      } else {
        for (const sense of word.sense) entry.addDetailedDefinition(sense.gloss.map((g) => g.text).join('; '));
        plain.push(form);
      }
      await dictionary.addTerm(entry.build());
    }
    if (i % 3 === 0)
      await dictionary.addTermMeta(i % 2 ? [forms[0], 'freq', ++rank] : [forms[0], 'freq', { reading, frequency: ++rank }]);
  }
  const kanjidic = JSON.parse(fs.readFileSync(kanjidicPath, 'utf8'));
  for (const character of kanjidic.characters) {
    const groups = (character.readingMeaning && character.readingMeaning.groups) || [];
    const readings = (type) => groups.flatMap((g) => g.readings.filter((r) => r.type === type).map((r) => r.value)).join(' ');
    const misc = character.misc || {};
    const stats = {};
    if (misc.strokeCounts && misc.strokeCounts.length) stats.strokes = String(misc.strokeCounts[0]);
    if (misc.grade) stats.grade = String(misc.grade);
    if (misc.jlptLevel) stats.jlpt = String(misc.jlptLevel);
    if (misc.frequency) stats.freq = String(misc.frequency);
    const entry = new KanjiEntry(character.literal)
      .setOnyomi(readings('ja_on'))
      .setKunyomi(readings('ja_kun'))
      .addMeanings(groups.flatMap((g) => g.meanings.filter((m) => m.lang === 'en').map((m) => m.value)))
      .setStats(stats);
    await dictionary.addKanji(entry.build());
  }
  const stats = await dictionary.export(out);
  console.log(JSON.stringify(stats));
  return [...new Set(plain)];
}

async function main() {
  const zipName = 'edict-yomitan.zip';
  const plain = await build(zipName);
  const next = random(34);
  const picked = new Set();
  while (picked.size < 1000 && picked.size < plain.length) picked.add(plain[Math.floor(next() * plain.length)]);
  const peer = new Yomichan();
  const log = console.log;
  console.log = () => {};  // the peer reports every bank it reads
  await peer.readDictionary(path.join(out, zipName));
  console.log = log;
  const lines = [...picked].map((term) =>
    JSON.stringify({ term, definitions: peer.getDefinitionsForTerm(term).map((d) => d.definitions) }),
  );
  fs.writeFileSync(path.join(out, 'peer-definitions.jsonl'), lines.join('\n') + '\n');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
