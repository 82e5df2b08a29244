#!/usr/bin/python3
"""Builds a corpus of Chinese prose sentences (simplified and traditional) from the Debian
manpages-zh pages: running text without troff markup, cut after 。！？ and kept when it holds Han
characters. Sentences keep their Latin words, digits, options and punctuation, which the segmenter
must handle like jieba.

usage: corpus.py MAN_ROOT CORPUS_OUT
"""
import glob
import gzip
import re
import sys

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
HAN = re.compile(r'[\u4e00-\u9fd5]')
WIDE = re.compile(r'[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]')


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
        glue = '' if WIDE.match(out[-1:]) and WIDE.match(line[:1]) else ' '
        out += glue + line
    return out


def sentences(path):
    try:
        source = gzip.open(path, 'rt', encoding='utf-8').read()
    except (UnicodeDecodeError, OSError):
        return
    for lines in paragraphs(source):
        for sentence in re.findall(r'[^。！？]+[。！？]?', join(lines)):
            sentence = re.sub(r'\s+', ' ', sentence).strip()
            if 6 <= len(sentence) <= 200 and len(HAN.findall(sentence)) >= 3:
                yield sentence


def main(man_root, corpus_out):
    seen, corpus = set(), []
    for path in sorted(glob.glob(f'{man_root}/zh_CN/man*/*.gz') + glob.glob(f'{man_root}/zh_TW/man*/*.gz')):
        for sentence in sentences(path):
            if sentence not in seen:
                seen.add(sentence)
                corpus.append(sentence)
    with open(corpus_out, 'w', encoding='utf-8', newline='\n') as out:
        out.write('\n'.join(corpus) + '\n')


if __name__ == '__main__':
    main(*sys.argv[1:])
