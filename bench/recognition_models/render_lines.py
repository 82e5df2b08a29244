"""Renders the benchmark's held-out lines: texts of packages never trained on, in fonts never trained
on, cropped as the detector crops them. Writes <out>/<lang>/NN.png and <out>/<lang>/truth.tsv
(file, text, font)."""

import argparse
import collections
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "train"))
import charset  # noqa: E402
import render  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", required=True, help="heldout.tsv of scripts/train/corpus.py")
    parser.add_argument("--out", required=True)
    parser.add_argument("--langs", required=True)
    parser.add_argument("--lines", type=int, default=30)
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--script", default="latin")
    args = parser.parse_args()
    texts = collections.defaultdict(list)
    for line in open(args.corpus, encoding="utf-8"):
        lang, _, text = line.rstrip("\n").split("\t", 2)
        texts[lang].append(text)
    fonts = render.fonts(args.script, held_out=True)
    characters = charset.CHARSETS[args.script]()
    # Latin lines of up to 40 letters; Japanese ones as long as the script's training lines.
    max_chars = 40 if args.script == "latin" else None
    for n, lang in enumerate(args.langs.split(",")):
        if not texts[lang]:
            sys.exit(f"no held-out text for {lang}")
        renderer = render.Renderer(fonts, texts[lang], characters, args.seed + n, random_text=0, script=args.script)
        folder = os.path.join(args.out, lang)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "script"), "w", encoding="utf-8") as script:
            script.write(args.script + "\n")
        with open(os.path.join(folder, "truth.tsv"), "w", encoding="utf-8") as truth:
            for i in range(args.lines):
                crop, text = renderer.sample(max_chars=max_chars)
                # Japanese lines are mostly Japanese: the manual pages' stray option names and
                # markup would make it a test of Latin letters.
                while args.script == "japanese" and (len(text) < 4 or sum(ord(c) > 0x2000 for c in text) < 0.6 * len(text)):
                    crop, text = renderer.sample(max_chars=max_chars)
                name = f"{i:02d}.png"
                Image.fromarray(crop).save(os.path.join(folder, name))
                truth.write(f"{name}\t{text}\n")
        print(f"{lang}: {args.lines} lines in {folder}")


if __name__ == "__main__":
    main()
