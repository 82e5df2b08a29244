#!/usr/bin/python3
"""Derives the Chinese analyzer model's "pinyin.txt" (word TAB numbered pinyin) from CC-CEDICT.

The analyzer takes a key's first line, so each key gets its most common reading:
- a word of several characters: its first common entry (proper-noun readings, capitalised as in
  "Zhong1 guo2", only when it has no other);
- a single character with several readings: a few function words as they read alone (还 hái,
  都 dōu); the neutral-tone reading for the sentence particles below (吗 ma, 吧 ba, 了 le…);
  otherwise the reading it has in the most CC-CEDICT words, so 要 reads yào (需要, 重要, 主要…)
  and not yāo, 行 xíng and not háng. Ties keep the first entry.
Both the simplified and the traditional headword get the reading.

usage: pinyin.py CEDICT_U8 PINYIN_OUT
"""
import collections
import re
import sys

ENTRY = re.compile(r'^(\S+) (\S+) \[([^\]]*)\] /')
# Characters that, standing alone in running text, are almost always a particle.
PARTICLES = set('吗嗎吧呢了的着著啊么麼嘛呀啦哦呗唄咯喽嘍得')
# Function words whose reading alone differs from the one most of their compounds use
# (归还 huán, 首都 dū, 成为 wéi, 差别 chā), read as a learner meets them in a sentence.
ALONE = {'还': 'hai2', '還': 'hai2', '都': 'dou1', '为': 'wei4', '為': 'wei4', '差': 'cha4'}


def main(cedict_path, out_path):
    words = {}                                # key -> (pinyin, proper)
    singles = collections.defaultdict(list)   # character -> its readings in file order
    usage = collections.Counter()             # (character, syllable) -> words using it
    for line in open(cedict_path, encoding='utf-8'):
        match = ENTRY.match(line)
        if not match:
            continue
        traditional, simplified, pinyin = match.groups()
        proper = pinyin[:1].isupper()
        syllables = pinyin.split()
        for key in (simplified, traditional):
            if len(key) == 1:
                if not proper and pinyin not in singles[key]:
                    singles[key].append(pinyin)
            else:
                known = words.get(key)
                if known is None or (known[1] and not proper):
                    words[key] = (pinyin, proper)
                if not proper and len(syllables) == len(key):
                    for character, syllable in zip(key, syllables):
                        usage[(character, syllable.lower())] += 1
    readings = {key: value[0] for key, value in words.items()}
    for character, options in singles.items():
        neutral = [p for p in options if p.endswith('5')]
        if character in ALONE and ALONE[character] in options:
            readings[character] = ALONE[character]
        elif character in PARTICLES and neutral:
            readings[character] = neutral[0]
        else:
            readings[character] = max(options, key=lambda p: (usage[(character, p.lower())], -options.index(p)))
    with open(out_path, 'w', encoding='utf-8', newline='\n') as out:
        for key in sorted(readings):
            out.write(f'{key}\t{readings[key]}\n')


if __name__ == '__main__':
    main(*sys.argv[1:])
