#!/usr/bin/python3
"""Writes a dictd dictionary (.index + .dict or .dict.dz) as a tab-separated text file that
pyglossary reads ("Tabfile"): one line per headword, its articles joined by a blank line, with
newlines, tabs and backslashes escaped. Entries without a headword and dictd's own
"00-database-*" records are left out.

usage: freedict_tab.py INDEX DICT OUT.tab
"""
import gzip
import sys

ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def b64number(text):
    value = 0
    for char in text:
        value = value * 64 + ALPHABET.index(char)
    return value


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main(index_path, dict_path, out_path):
    opener = gzip.open if dict_path.endswith(".dz") else open
    with opener(dict_path, "rb") as f:
        data = f.read()
    articles = {}
    with open(index_path, encoding="utf-8") as index:
        for line in index:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 3:
                continue
            headword, offset, length = fields
            if not headword.strip() or headword.startswith("00-database-"):
                continue
            start = b64number(offset)
            article = data[start:start + b64number(length)].decode("utf-8").strip()
            articles.setdefault(headword, []).append(article)
    with open(out_path + ".tmp", "w", encoding="utf-8") as out:
        for headword, texts in articles.items():
            out.write(escape(headword) + "\t" + escape("\n\n".join(texts)) + "\n")
    import os
    os.replace(out_path + ".tmp", out_path)
    print(f"{len(articles)} headwords")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
