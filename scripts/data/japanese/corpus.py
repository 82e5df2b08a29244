#!/usr/bin/python3
"""Builds a corpus of Japanese prose sentences from the Debian manpages-ja pages, and picks the
sentences on which the boundary oracle is asked: no digits, no brackets, text that the analyzer's
normalization leaves unchanged (the oracle normalizes nothing), and no code point that char.def
marks NOOOVBOW (the oracle predates the rule that no word may begin there).

usage: corpus.py MAN_ROOT REWRITE_DEF CHAR_DEF CORPUS_OUT ORACLE_INPUT_OUT ORACLE_COUNT
"""
import glob
import gzip
import re
import sys
import unicodedata

ESCAPES = [
    (re.compile(r'\\f(\[[^\]]*\]|\(..|.)'), ''),
    (re.compile(r'\\\*(\[[^\]]*\]|\(..|.)'), ''),
    (re.compile(r'\\\((..)'), ''),
    (re.compile(r'\\[,/&:%|^]'), ''),
    (re.compile(r'\\-'), '-'),
    (re.compile(r'\\e'), '\\\\'),
    (re.compile(r'\\ '), ' '),
]
# Font macros carry running text: .B word, .IR word suffix.
FONT_MACRO = re.compile(r'^\.(?:[BIR]{1,2}|SM|SB)\s+(.*)$')
CJK = re.compile(r'[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]')
HIRAGANA = re.compile(r'[\u3041-\u309f]')
PROLONGED = '\u30fc\\-\u2053\u301c\u3030'


def paragraphs(source):
    lines = []
    for raw in source.splitlines():
        font = FONT_MACRO.match(raw)
        if font:
            raw = font.group(1).replace('"', '')
        elif raw.startswith(('.', "'")):
            if lines:
                yield lines
                lines = []
            continue
        text = raw
        for pattern, replacement in ESCAPES:
            text = pattern.sub(replacement, text)
        text = text.strip()
        if text:
            lines.append(text)
    if lines:
        yield lines


def join(lines):
    out = lines[0]
    for line in lines[1:]:
        glue = '' if CJK.match(out[-1:]) and CJK.match(line[:1]) else ' '
        out += glue + line
    return out


def sentences(path):
    try:
        source = gzip.open(path, 'rt', encoding='utf-8').read()
    except (UnicodeDecodeError, OSError):
        return
    for lines in paragraphs(source):
        for sentence in re.findall(r'[^。]*。', join(lines)):
            sentence = re.sub(r'\s+', ' ', sentence).strip()
            if 8 <= len(sentence) <= 150 and HIRAGANA.search(sentence):
                yield sentence


def rewrite_keys(path):
    keys = set()
    for line in open(path, encoding='utf-8'):
        fields = line.split()
        if len(fields) >= 2 and not line.startswith('#'):
            keys.add(fields[0])
    return keys


def no_word_start_ranges(path):
    ranges = []
    for line in open(path, encoding='utf-8'):
        fields = line.split('#')[0].split()
        if fields and fields[0].startswith('0x') and any(f.startswith('NOOOVBOW') for f in fields[1:]):
            bounds = fields[0].split('..')
            ranges.append((int(bounds[0], 16), int(bounds[-1], 16)))
    return ranges


def unchanged_by_normalization(sentence, keys):
    if any(key in sentence for key in keys):
        return False
    if re.search(f'[{PROLONGED}]{{2}}', sentence):
        return False
    return all(unicodedata.normalize('NFKC', c.lower()) == c for c in sentence)


def oracle_worthy(sentence, keys, no_start):
    return (not re.search(r'[0-9０-９()（）]', sentence)
            and not any(lo <= ord(c) <= hi for c in sentence for lo, hi in no_start)
            and unchanged_by_normalization(sentence, keys))


def main(man_root, rewrite_def, char_def, corpus_out, oracle_out, oracle_count):
    seen, corpus = set(), []
    for path in sorted(glob.glob(f'{man_root}/man*/*.gz')):
        for sentence in sentences(path):
            if sentence not in seen:
                seen.add(sentence)
                corpus.append(sentence)
    open(corpus_out, 'w', encoding='utf-8').write('\n'.join(corpus) + '\n')
    keys = rewrite_keys(rewrite_def)
    no_start = no_word_start_ranges(char_def)
    worthy = [s for s in corpus if oracle_worthy(s, keys, no_start)]
    step = max(1, len(worthy) // int(oracle_count))
    open(oracle_out, 'w', encoding='utf-8').write('\n'.join(worthy[::step][:int(oracle_count)]) + '\n')


if __name__ == '__main__':
    main(*sys.argv[1:])
