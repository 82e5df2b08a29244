#!/usr/bin/python3
"""Converts Princeton WordNet 3.0 (Debian's wordnet-base database files) to one WN-LMF 1.1 file.

usage: wordnet_lmf.py WORDNET_DIR OUT.xml

One LexicalEntry per line of the index files (lemma and part of speech), its senses in index order;
one Synset per synset of the data files with its gloss split into the definition (the text before
the first quoted example) and the examples, its members, hypernym and instance-hypernym relations;
antonyms as sense relations. Standard library only.
"""
import re
import sys
from xml.sax.saxutils import escape, quoteattr

POS_FILES = [("n", "noun"), ("v", "verb"), ("a", "adj"), ("r", "adv")]
MARKER = re.compile(r"\((?:a|p|ip)\)$")
QUOTED = re.compile(r'"([^"]*)"')


def entry_pos(ss_type):
    return "a" if ss_type == "s" else ss_type


def ident(text):
    """An XML name made of the text: letters, digits and '-', '.', '_' kept, anything else as _XX_."""
    out = []
    for ch in text:
        if ch.isascii() and (ch.isalnum() or ch in "-."):
            out.append(ch)
        elif ch == " " or ch == "_":
            out.append("_")
        else:
            out.append("_%X_" % ord(ch))
    return "".join(out)


def split_gloss(gloss):
    cut = gloss.find('; "')
    if gloss.startswith('"'):
        definition, rest = "", gloss
    elif cut >= 0:
        definition, rest = gloss[:cut], gloss[cut + 2:]
    else:
        definition, rest = gloss, ""
    return definition.strip(), QUOTED.findall(rest)


def read_data(folder):
    synsets = {}  # (offset, ss_type) -> dict
    for _, name in POS_FILES:
        with open(f"{folder}/data.{name}", encoding="utf-8", errors="replace") as data:
            for line in data:
                if line.startswith("  "):
                    continue
                head, _, gloss = line.rstrip("\n").partition(" | ")
                fields = head.split()
                offset, ss_type = fields[0], fields[2]
                count = int(fields[3], 16)
                words = [MARKER.sub("", fields[4 + 2 * i]).replace("_", " ") for i in range(count)]
                at = 4 + 2 * count
                pointer_count = int(fields[at])
                pointers = []
                for i in range(pointer_count):
                    symbol, target, pos, source_target = fields[at + 1 + 4 * i: at + 5 + 4 * i]
                    pointers.append((symbol, target, pos, source_target))
                definition, examples = split_gloss(gloss.strip())
                synsets[(offset, ss_type)] = {
                    "words": words, "pointers": pointers, "definition": definition, "examples": examples}
    return synsets


def main():
    folder, out_path = sys.argv[1], sys.argv[2]
    synsets = read_data(folder)
    by_offset = {}  # (offset, entry pos) -> ss_type: pointers name "a" for satellites too
    for offset, ss_type in synsets:
        by_offset[(offset, entry_pos(ss_type))] = ss_type

    def synset_id(offset, ss_type):
        return f"wn30-{offset}-{ss_type}"

    entries = []  # (entry id, written form, pos, [(sense id, synset key)])
    sense_of = {}  # (lemma lower, entry pos, synset key) -> sense id
    members = {}  # synset key -> [entry id]
    for pos, name in POS_FILES:
        with open(f"{folder}/index.{name}", encoding="utf-8", errors="replace") as index:
            for line in index:
                if line.startswith("  "):
                    continue
                fields = line.split()
                lemma = fields[0].replace("_", " ")
                count = int(fields[2])
                offsets = fields[-count:]
                entry = f"w-{ident(lemma)}-{pos}"
                senses = []
                written = lemma
                for n, offset in enumerate(offsets):
                    key = (offset, by_offset[(offset, pos)])
                    if n == 0:
                        written = next((w for w in synsets[key]["words"] if w.lower() == lemma), lemma)
                    sense = f"{entry}-{offset}"
                    senses.append((sense, key))
                    sense_of[(lemma, pos, key)] = sense
                    members.setdefault(key, []).append(entry)
                entries.append((entry, written, pos, senses))

    def antonyms(key):
        """source word number -> [target sense ids] of the synset's lexical antonym pointers."""
        found = {}
        for symbol, target, pos, source_target in synsets[key]["pointers"]:
            if symbol != "!" or source_target == "0000":
                continue
            source, goal = int(source_target[:2], 16), int(source_target[2:], 16)
            target_key = (target, by_offset.get((target, entry_pos(pos)), pos))
            if target_key not in synsets:
                continue
            word = synsets[target_key]["words"][goal - 1].lower()
            sense = sense_of.get((word, entry_pos(target_key[1]), target_key))
            if sense:
                found.setdefault(source, []).append(sense)
        return found

    with open(out_path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        out.write('<!DOCTYPE LexicalResource SYSTEM "http://globalwordnet.github.io/schemas/WN-LMF-1.1.dtd">\n')
        out.write('<LexicalResource xmlns:dc="https://globalwordnet.github.io/schemas/dc/">\n')
        out.write('  <Lexicon id="wn30" label="Princeton WordNet" language="en" email="wordnet@princeton.edu"'
                  ' license="https://wordnet.princeton.edu/license-and-commercial-use" version="3.0"'
                  ' url="https://wordnet.princeton.edu/">\n')
        antonym_cache = {}
        for entry, written, pos, senses in entries:
            out.write(f'    <LexicalEntry id="{entry}">\n')
            out.write(f'      <Lemma writtenForm={quoteattr(written)} partOfSpeech="{pos}"/>\n')
            for sense, key in senses:
                if key not in antonym_cache:
                    antonym_cache[key] = antonyms(key)
                words = [w.lower() for w in synsets[key]["words"]]
                number = words.index(written.lower()) + 1 if written.lower() in words else 0
                targets = antonym_cache[key].get(number, [])
                if targets:
                    out.write(f'      <Sense id="{sense}" synset="{synset_id(*key)}">\n')
                    for target in targets:
                        out.write(f'        <SenseRelation relType="antonym" target="{target}"/>\n')
                    out.write('      </Sense>\n')
                else:
                    out.write(f'      <Sense id="{sense}" synset="{synset_id(*key)}"/>\n')
            out.write('    </LexicalEntry>\n')
        for key, synset in synsets.items():
            offset, ss_type = key
            member_ids = " ".join(dict.fromkeys(members.get(key, [])))
            out.write(f'    <Synset id="{synset_id(*key)}" ili="" partOfSpeech="{ss_type}" members="{member_ids}">\n')
            if synset["definition"]:
                out.write(f'      <Definition>{escape(synset["definition"])}</Definition>\n')
            for example in synset["examples"]:
                out.write(f'      <Example>{escape(example)}</Example>\n')
            for symbol, target, pos, source_target in synset["pointers"]:
                if source_target != "0000" or symbol not in ("@", "@i"):
                    continue
                target_key = (target, by_offset.get((target, entry_pos(pos)), pos))
                rel = "hypernym" if symbol == "@" else "instance_hypernym"
                out.write(f'      <SynsetRelation relType="{rel}" target="{synset_id(*target_key)}"/>\n')
            out.write('    </Synset>\n')
        out.write('  </Lexicon>\n</LexicalResource>\n')


if __name__ == "__main__":
    main()
