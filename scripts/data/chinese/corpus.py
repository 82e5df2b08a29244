#!/usr/bin/python3
"""Builds a corpus of Chinese prose sentences (simplified and traditional) from the Debian
manpages-zh pages: running text without troff markup, cut after 。！？ and kept when it holds Han
characters. Sentences keep their Latin words, digits, options and punctuation, which the segmenter
must handle like jieba.

usage: corpus.py MAN_ROOT CORPUS_OUT
"""
import glob
import gzip
import importlib.util
import os
import re
import sys

# The troff clean-up of the Japanese corpus (running text of man pages, CJK lines joined without
# spaces) serves here as well.
_spec = importlib.util.spec_from_file_location(
    'japanese_corpus', os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'japanese', 'corpus.py'))
_japanese = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_japanese)
join, paragraphs = _japanese.join, _japanese.paragraphs

HAN = re.compile(r'[\u4e00-\u9fd5]')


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
