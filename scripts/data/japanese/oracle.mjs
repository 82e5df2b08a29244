// Word boundaries of the Sudachi peer (npm sudachi@0.1.5, mode C) for the sentences of a file,
// one JSON object per line: {"text", "surfaces", "bounds"} with bounds as [begin, end) code-point
// offsets into the text. The peer reports dictionary headwords as surfaces; they are aligned with
// the text directly or through NFKC and lower case. A sentence that does not align gets "error".
//
// usage: node oracle.mjs PACKAGE_DIR INPUT OUTPUT
import { readFileSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [packageDir, input, output] = process.argv.slice(2);
const { tokenize } = await import(pathToFileURL(`${packageDir}/sudachi.js`).href);

function align(text, surfaces) {
  const chars = Array.from(text);
  const bounds = [];
  let at = 0;
  for (const surface of surfaces) {
    const rest = chars.slice(at).join('');
    const forms = [surface, surface.normalize('NFKC').toLowerCase()];
    const form = forms.find(f => f.length > 0 && rest.startsWith(f));
    if (form === undefined) return { error: `cannot align '${surface}' at ${at}` };
    const length = Array.from(form).length;
    bounds.push([at, at + length]);
    at += length;
  }
  return at === chars.length ? { bounds } : { error: 'surfaces do not cover the text' };
}

const lines = readFileSync(input, 'utf8').split('\n').filter(line => line.length > 0);
const out = lines.map(text => {
  // The peer's JSON swaps reading and dictionary form; only the surfaces are used here.
  const surfaces = JSON.parse(tokenize(text, 2)).map(m => m.surface);
  return JSON.stringify({ text, surfaces, ...align(text, surfaces) });
});
writeFileSync(output, out.join('\n') + '\n');
