"""What each trainable language is made of: its key list (the classes of the model), the fonts that
render its training lines (and the ones held out for measuring), and the text the lines come from.

Only Debian's packages are sources: fonts from fonts-noto-cjk, fonts-ipafont-*, fonts-vlgothic and
fonts-dejavu-core; text from the Japanese corpus setup builds out of manpages-ja."""

import os

ASCII = "".join(chr(c) for c in range(0x21, 0x7F))


def jis_x_0208():
    """Every character of JIS X 0208 (kana, kanji levels 1 and 2, symbols), in code order."""
    chars = []
    for row in range(1, 95):
        for cell in range(1, 95):
            try:
                chars.append(bytes([0xA0 + row, 0xA0 + cell]).decode("euc_jp"))
            except UnicodeDecodeError:
                pass
    return chars


def unique(chars):
    seen, out = set(), []
    for c in chars:
        if c not in seen and not c.isspace():
            seen.add(c)
            out.append(c)
    return out


# Font faces by file and face name (a .ttc holds several). held_out: never rendered into training
# lines; the benchmark's screens use them.
JAPANESE_FONTS = [
    {"file": "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "face": "Noto Sans CJK JP", "held_out": False},
    {"file": "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", "face": "Noto Sans CJK JP", "held_out": False},
    {"file": "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", "face": "Noto Serif CJK JP", "held_out": False},
    {"file": "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "face": "Noto Sans Mono CJK JP", "held_out": False},
    {"file": "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", "face": "IPAGothic", "held_out": False},
    {"file": "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf", "face": "IPAMincho", "held_out": False},
    {"file": "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc", "face": "Noto Serif CJK JP", "held_out": True},
    {"file": "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", "face": "VL Gothic", "held_out": True},
]


def japanese(testdata):
    return {
        "name": "ja",
        "keys": unique(jis_x_0208() + list(ASCII) + list("、。「」『』・ー〜…！？（）")),
        "fonts": JAPANESE_FONTS,
        "corpus": os.path.join(testdata, "japanese", "corpus.txt"),
    }


LANGUAGES = {"ja": japanese}
