#!/usr/bin/python3
"""Derives the Chinese analyzer model's "pinyin.txt" (word TAB numbered pinyin) from CC-CEDICT.

Both the simplified and the traditional headword get the entry's pinyin. Where a headword has
several entries, the first common reading wins over proper-noun readings (capitalised pinyin, as in
"Zhong1 guo2"), otherwise the first entry wins.

usage: pinyin.py CEDICT_U8 PINYIN_OUT
"""
import re
import sys

ENTRY = re.compile(r'^(\S+) (\S+) \[([^\]]*)\] /')


def main(cedict_path, out_path):
    readings = {}
    for line in open(cedict_path, encoding='utf-8'):
        match = ENTRY.match(line)
        if not match:
            continue
        traditional, simplified, pinyin = match.groups()
        proper = pinyin[:1].isupper()
        for key in (simplified, traditional):
            known = readings.get(key)
            if known is None or (known[1] and not proper):
                readings[key] = (pinyin, proper)
    with open(out_path, 'w', encoding='utf-8', newline='\n') as out:
        for key in sorted(readings):
            out.write(f'{key}\t{readings[key][0]}\n')


if __name__ == '__main__':
    main(*sys.argv[1:])
