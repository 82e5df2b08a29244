// Encodes lines with the JavaScript Gemma tokenizer (@lenml/tokenizers, a port of Hugging Face's
// tokenizers) as the reference for our BPE tokenizer.
//   node gemma_oracle.js TOKENIZER_JSON TOKENIZER_CONFIG_JSON < lines.jsonl > golden.jsonl
// Input: one JSON string per line. Output: {"text": ..., "ids": [...]} per line, without <bos>.
// With --time FILE it encodes FILE's lines instead and prints {"load_ms", "encode_ms", "tokens"}.
const fs = require("fs");
const { TokenizerLoader } = require("@lenml/tokenizers");

const [tokenizerPath, configPath, flag, timedFile] = process.argv.slice(2);
const t0 = process.hrtime.bigint();
const tokenizer = TokenizerLoader.fromPreTrained({
  tokenizerJSON: JSON.parse(fs.readFileSync(tokenizerPath, "utf8")),
  tokenizerConfig: JSON.parse(fs.readFileSync(configPath, "utf8")),
});
const loadMs = Number(process.hrtime.bigint() - t0) / 1e6;
const encode = (text) => tokenizer.encode(text, { add_special_tokens: false });

if (flag === "--time") {
  const lines = fs.readFileSync(timedFile, "utf8").split("\n");
  const t1 = process.hrtime.bigint();
  let tokens = 0;
  for (const line of lines) tokens += encode(line).length;
  const encodeMs = Number(process.hrtime.bigint() - t1) / 1e6;
  process.stdout.write(JSON.stringify({ load_ms: loadMs, encode_ms: encodeMs, tokens }) + "\n");
} else {
  const out = [];
  for (const line of fs.readFileSync(0, "utf8").split("\n")) {
    if (line === "") continue;
    const text = JSON.parse(line);
    out.push(JSON.stringify({ text, ids: encode(text) }));
  }
  process.stdout.write(out.join("\n") + "\n");
}
