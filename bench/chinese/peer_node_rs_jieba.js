// The same corpus cut by npm @node-rs/jieba@2.0.3 (native jieba-rs), accurate mode with the HMM, for
// the Chinese segmenter benchmark.
// usage: node peer_node_rs_jieba.js BINARY.node DICT.txt CORPUS.txt PASSES
// Prints {"loadMs": ..., "bestPassSeconds": ..., "tokens": ...}; the load covers building the
// segmenter from the dictionary bytes, a pass cuts every corpus line once.
const fs = require('fs');

const [binary, dictPath, corpusPath, passesText] = process.argv.slice(2);
const { Jieba } = require(binary);
const dict = fs.readFileSync(dictPath);
const lines = fs.readFileSync(corpusPath, 'utf8').split('\n').filter((line) => line.length > 0);

let start = process.hrtime.bigint();
const jieba = Jieba.withDict(dict);
const loadMs = Number(process.hrtime.bigint() - start) / 1e6;

let best = Infinity;
let tokens = 0;
for (let pass = 0; pass < Number(passesText); ++pass) {
  tokens = 0;
  start = process.hrtime.bigint();
  for (const line of lines) tokens += jieba.cut(line, true).length;
  best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
}
console.log(JSON.stringify({ loadMs, bestPassSeconds: best, tokens }));
