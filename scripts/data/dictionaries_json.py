#!/usr/bin/python3
"""Converts real EDRDG data from Debian into the JSON layouts the engine reads, since no
jmdict-simplified, kanjidic2 JSON or Kaikki file is packaged:
  edict (EUC-JP EDICT)  -> jmdict/jmdict-eng-edict.json  (jmdict-simplified layout, every field)
                        -> kaikki/kaikki-edict.jsonl      (one line per form, "word" after bulky fields)
  kanjidic2.xml.gz      -> kanjidic2/kanjidic2-en.json    (kanjidic2 layout of jmdict-simplified)
Usage: dictionaries_json.py EDICT KANJIDIC2_XML_GZ OUT_DIR"""
import gzip
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

TAGS = {
    "n": "noun (common) (futsuumeishi)", "v1": "Ichidan verb", "v5k": "Godan verb with 'ku' ending",
    "v5u": "Godan verb with 'u' ending", "v5r": "Godan verb with 'ru' ending", "v5s": "Godan verb with 'su' ending",
    "vt": "transitive verb", "vi": "intransitive verb", "vs": "noun or participle which takes the aux. verb suru",
    "adj-i": "adjective (keiyoushi)", "adj-na": "adjectival nouns or quasi-adjectives (keiyodoshi)",
    "adv": "adverb (fukushi)", "exp": "expressions (phrases, clauses, etc.)", "uk": "word usually written using kana alone",
    "P": "common word",
}
LABEL = re.compile(r"^\(([A-Za-z0-9-]+(?:,[A-Za-z0-9-]+)*)\)\s*")
NUMBER = re.compile(r"^\((\d+)\)\s*")


def dump(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def parse_edict(path):
    with open(path, "rb") as f:
        lines = f.read().decode("euc_jp", errors="replace").split("\n")
    for line in lines[1:]:  # the first line is the file's own header
        if not line.strip():
            continue
        head, _, rest = line.partition(" /")
        kanji, kana = head.strip(), None
        if "[" in head:
            kanji, _, reading = head.partition(" [")
            kana = reading.rstrip("] ").strip()
        else:
            kanji, kana = None, head.strip()
        glosses = [g for g in rest.rstrip("/").split("/") if g]
        common = "(P)" in glosses
        glosses = [g for g in glosses if g != "(P)"]
        senses, current, pos = [], None, []
        for gloss in glosses:
            labels = []
            while True:
                m = NUMBER.match(gloss)
                if m:
                    current = None
                    gloss = gloss[m.end():]
                    continue
                m = LABEL.match(gloss)
                if m:
                    labels += m.group(1).split(",")
                    gloss = gloss[m.end():]
                    continue
                break
            if current is None or labels:
                pos = [l for l in labels] or pos
                current = {"labels": labels, "glosses": []}
                senses.append(current)
            if gloss:
                current["glosses"].append(gloss)
        yield kanji, kana, common, senses


def write_jmdict(entries, out):
    words = []
    for i, (kanji, kana, common, senses) in enumerate(entries):
        word = {"id": str(1000000 + i),
                "kanji": [{"common": common, "text": kanji, "tags": []}] if kanji else [],
                "kana": [{"common": common, "text": kana, "tags": [], "appliesToKanji": ["*"]}]}
        word["sense"] = [{"partOfSpeech": s["labels"], "appliesToKanji": ["*"], "appliesToKana": ["*"], "related": [],
                          "antonym": [], "field": [], "dialect": [], "misc": [], "info": [], "languageSource": [],
                          "gloss": [{"lang": "eng", "gender": None, "type": None, "text": g} for g in s["glosses"]]}
                         for s in senses]
        words.append(word)
    with open(out, "w", encoding="utf-8") as f:
        f.write('{"version":"3.6.1","languages":["eng"],"commonOnly":false,"dictDate":"2021-02-03","dictRevisions":[],')
        f.write('"tags":' + dump(TAGS) + ',"words":[\n')
        f.write(",\n".join(dump(w) for w in words))
        f.write("\n]}\n")


def write_kaikki(entries, out):
    with open(out, "w", encoding="utf-8") as f:
        for kanji, kana, _, senses in entries:
            body = {"pos": (senses[0]["labels"] or ["unknown"])[0] if senses else "unknown",
                    "senses": [{"glosses": s["glosses"], "tags": s["labels"]} for s in senses],
                    "forms": [{"form": x} for x in (kanji, kana) if x],
                    "lang": "Japanese", "lang_code": "ja"}
            for form in (kanji, kana):
                if form:
                    line = dict(body)
                    line["word"] = form
                    f.write(dump(line) + "\n")


def number(element):
    return int(element.text) if element is not None and element.text else None


def write_kanjidic2(path, out):
    with gzip.open(path, "rb") as f:
        root = ET.parse(f).getroot()
    header = root.find("header")
    characters = []
    for c in root.iter("character"):
        misc = c.find("misc")
        groups = []
        rm = c.find("reading_meaning")
        nanori = []
        if rm is not None:
            nanori = [n.text for n in rm.findall("nanori") if n.text]
            for g in rm.findall("rmgroup"):
                groups.append({
                    "readings": [{"type": r.get("r_type"), "onType": r.get("on_type"), "status": r.get("r_status"),
                                  "value": r.text or ""} for r in g.findall("reading")],
                    "meanings": [{"lang": m.get("m_lang", "en"), "value": m.text or ""} for m in g.findall("meaning")]})
        characters.append({
            "literal": c.findtext("literal"),
            "codepoints": [{"type": v.get("cp_type"), "value": v.text} for v in c.iter("cp_value")],
            "radicals": [{"type": v.get("rad_type"), "value": int(v.text)} for v in c.iter("rad_value")],
            "misc": {"grade": number(misc.find("grade")),
                     "strokeCounts": [int(s.text) for s in misc.findall("stroke_count")],
                     "variants": [{"type": v.get("var_type"), "value": v.text} for v in misc.findall("variant")],
                     "frequency": number(misc.find("freq")),
                     "radicalNames": [r.text for r in misc.findall("rad_name")],
                     "jlptLevel": number(misc.find("jlpt"))},
            "dictionaryReferences": [{"type": d.get("dr_type"), "morohashi": None, "value": d.text} for d in c.iter("dic_ref")],
            "queryCodes": [{"type": q.get("qc_type"), "skipMisclassification": q.get("skip_misclass"), "value": q.text}
                           for q in c.iter("q_code")],
            "readingMeaning": {"groups": groups, "nanori": nanori} if rm is not None else None})
    document = {"version": "3.6.1", "languages": ["en"], "dictDate": header.findtext("date_of_creation"),
                "fileVersion": int(header.findtext("file_version")), "databaseVersion": header.findtext("database_version"),
                "characters": characters}
    with open(out, "w", encoding="utf-8") as f:
        f.write(dump(document) + "\n")


def main():
    edict, kanjidic, out = sys.argv[1:4]
    for folder in ("jmdict", "kaikki", "kanjidic2"):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    entries = list(parse_edict(edict))
    write_jmdict(entries, os.path.join(out, "jmdict", "jmdict-eng-edict.json"))
    write_kaikki(entries, os.path.join(out, "kaikki", "kaikki-edict.jsonl"))
    write_kanjidic2(kanjidic, os.path.join(out, "kanjidic2", "kanjidic2-en.json"))


if __name__ == "__main__":
    main()
