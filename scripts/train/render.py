"""Renders text lines the way they look in screenshots, cropped the way the detector crops them.

A line: one font of Debian's at 12-40 px, light text on dark or dark on light, optional subpixel
colour fringes, blur, rescaling and JPEG noise, then a crop around the ink with a random margin.
`to_input` turns a crop into the recogniser's input (height 48, RGB scaled to [-1, 1]).
"""

import glob
import io
import os
import random

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

HEIGHT = 48
FONT_DIRS = ["/usr/share/fonts/truetype", "/usr/share/fonts/opentype"]
# Families never trained on: the benchmark reads its lines in these.
HELD_OUT_FONTS = ("Carlito", "NotoSerif-", "URWGothic")
# Families that are not text faces (maths, handwriting, CJK) or lack most of Latin.
SKIP_FONTS = ("Math", "Z003", "ipa", "vlgothic", "japanese", "CJK", "Display", "ExtraLight", "D050000L",
              "StandardSymbols", "Symbols", "Nushu", "Thin", "Hairline", "LinBiolinum_K")


def latin_fonts(held_out):
    paths = []
    for d in FONT_DIRS:
        paths += glob.glob(os.path.join(d, "**", "*.[ot]tf"), recursive=True)
    result = []
    for p in sorted(set(paths)):
        name = os.path.basename(p)
        if any(s.lower() in p.lower() for s in SKIP_FONTS):
            continue
        if any(name.startswith(h) for h in HELD_OUT_FONTS) == held_out:
            result.append(p)
    return result


# Japanese: Noto CJK (sans and serif, every weight installed), IPA and VL Gothic; IPA Mincho and
# VL PGothic are held out.
JAPANESE_HELD_OUT = ("ipam", "VL-PGothic")


def japanese_fonts(held_out):
    paths = sorted(glob.glob("/usr/share/fonts/opentype/noto/Noto*CJK-*.ttc"))
    paths += sorted(glob.glob("/usr/share/fonts/opentype/ipafont-*/*.ttf"))
    paths += sorted(glob.glob("/usr/share/fonts/truetype/vlgothic/*.ttf"))
    return [p for p in paths if os.path.basename(p).startswith(JAPANESE_HELD_OUT) == held_out]


# Per script: its fonts, the characters a face must have to be used, the longest line in
# characters (Japanese characters are square: 18 of them make a crop 864 px wide at height 48), and
# whether words are separated by spaces.
SCRIPTS = {
    "latin": (latin_fonts, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 36, True),
    "japanese": (japanese_fonts, "あいうアイウ日本語、。abc123", 18, False),
}


def fonts(script, held_out):
    return SCRIPTS[script][0](held_out)


STYLE_WORDS = {"bold", "italic", "oblique", "light", "medium", "semibold", "demibold", "extrabold", "black", "heavy",
               "regular", "book", "demi", "normal", "thin", "ultra", "lite"}


def family(path):
    """The family a face belongs to, by the font's own name: "Roboto Light Italic" → "Roboto"."""
    from fontTools.ttLib import TTFont
    names = TTFont(path, lazy=True, fontNumber=0)["name"]
    name = str(names.getDebugName(16) or names.getDebugName(1) or os.path.basename(path))
    words = name.split()
    while len(words) > 1 and words[-1].lower() in STYLE_WORDS:
        words.pop()
    return " ".join(words)


def coverage(path):
    from fontTools.ttLib import TTFont
    font = TTFont(path, lazy=True, fontNumber=0)
    cmap = font.getBestCmap() or {}
    return {chr(c) for c in cmap}


class Renderer:
    def __init__(self, fonts, texts, characters, seed, random_text=0.12, script="latin", upper=0.05,
                 by_family=False):
        self.rng = random.Random(seed)
        self.upper = upper  # the share of lines set in capitals
        self.by_family = by_family
        _, basic, self.max_chars, self.spaced = SCRIPTS[script]
        # Fonts of other scripts (and symbol fonts) lack the script's basic letters: leave them out.
        self.fonts = [(p, c) for p, c in ((p, coverage(p)) for p in fonts) if set(basic) <= c]
        # With by_family a family is drawn first, then one of its faces: families shipped in many weights
        # (Roboto, Inter, Lato) would otherwise crowd out the ones shipped in one or two. The benchmark's
        # lines draw a face at once, as they always have, so that they stay the same lines.
        self.families = {}
        for entry in self.fonts:
            self.families.setdefault(family(entry[0]), []).append(entry)
        self.family_names = sorted(self.families)
        self.texts = texts
        self.characters = [c for c in characters if c != " "]
        self.random_text = random_text
        self._cache = {}

    def font(self, path, size):
        key = (path, size)
        if key not in self._cache:
            if len(self._cache) > 400:
                self._cache.clear()
            self._cache[key] = ImageFont.truetype(path, size)
        return self._cache[key]

    def text(self, max_chars):
        rng = self.rng
        if rng.random() < self.random_text:
            n = rng.randint(1, max_chars // 2)
            out = []
            for _ in range(n):
                out.append(" " if out and out[-1] != " " and rng.random() < 0.15 else rng.choice(self.characters))
            return "".join(out).strip() or rng.choice(self.characters)
        line = rng.choice(self.texts)
        if not self.spaced:  # any run of characters
            start = rng.randrange(len(line))
            return line[start:start + rng.randint(1, max_chars)].strip() or rng.choice(self.characters)
        words = line.split(" ")
        start = rng.randrange(len(words))
        out = words[start]
        for w in words[start + 1:]:
            if len(out) + 1 + len(w) > max_chars or rng.random() < 0.08:
                break
            out += " " + w
        out = out[:max_chars].strip()
        r = rng.random()
        if r < self.upper:
            out = out.upper()
        return out or rng.choice(self.characters)

    def sample(self, max_chars=None):
        """(RGB uint8 crop, text)."""
        rng = self.rng
        max_chars = max_chars or self.max_chars
        while True:
            text = self.text(max_chars)
            if self.by_family:
                path, covered = rng.choice(self.families[rng.choice(self.family_names)])
            else:
                path, covered = rng.choice(self.fonts)
            if all(c == " " or c in covered for c in text):
                break
        size = rng.randint(12, 40)
        font = self.font(path, size)
        light = rng.random() < 0.5
        bg = [rng.randint(190, 255) if light else rng.randint(0, 70) for _ in range(3)]
        fg = [rng.randint(0, 80) if light else rng.randint(170, 255) for _ in range(3)]
        if rng.random() < 0.25:  # coloured text (links, game UIs)
            fg[rng.randrange(3)] = rng.randint(0, 255)
        ascent, descent = font.getmetrics()
        left, top, right, bottom = font.getbbox(text)
        pad = size
        w, h = max(right, 1) + 2 * pad, ascent + descent + 2 * pad
        mask = Image.new("L", (w, h), 0)
        ImageDraw.Draw(mask).text((pad, pad), text, font=font, fill=255)
        cov = np.asarray(mask, dtype=np.float32) / 255.0
        if rng.random() < 0.35:  # subpixel rendering: colour fringes a third of a pixel apart
            shifted_l = np.roll(cov, -1, axis=1)
            shifted_r = np.roll(cov, 1, axis=1)
            chans = [cov * 2 / 3 + shifted_l / 3, cov, cov * 2 / 3 + shifted_r / 3]
            if rng.random() < 0.5:
                chans.reverse()
            cov3 = np.stack(chans, axis=2)
        else:
            cov3 = np.repeat(cov[:, :, None], 3, axis=2)
        bg_arr = np.empty((h, w, 3), np.float32)
        bg_arr[:] = bg
        if rng.random() < 0.2:  # a gentle gradient behind the text
            ramp = np.linspace(0, rng.uniform(-40, 40), w, dtype=np.float32)[None, :, None]
            bg_arr = np.clip(bg_arr + ramp, 0, 255)
        img = bg_arr * (1 - cov3) + np.array(fg, np.float32) * cov3
        if rng.random() < 0.15:
            img += np.random.default_rng(rng.randrange(1 << 30)).normal(0, rng.uniform(2, 8), img.shape)
        image = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8), "RGB")
        # Crop around the ink (as the detector does) or the font's line box, with a margin. The
        # detector's boxes hug text of 30 px and more, and often cut a tenth of the glyphs' height off
        # the top or the sides (measured on PP-OCRv4's detector): a third of the crops are that tight.
        ink = mask.getbbox() or (0, 0, w, h)
        x0, y0, x1, y1 = ink
        if rng.random() < 0.35:
            lh = max(y1 - y0, 1)
            mt, mb = rng.uniform(-0.15, 0.1) * lh, rng.uniform(-0.08, 0.3) * lh
            # Never more than a fifth of a narrow line's ink (a lone "ー" or "、") off either side.
            ml = max(rng.uniform(-0.12, 0.15) * lh, -0.2 * (x1 - x0))
            mr = max(rng.uniform(-0.12, 0.15) * lh, -0.2 * (x1 - x0))
        else:
            if rng.random() < 0.4:
                y0, y1 = pad, pad + ascent + descent
            lh = max(y1 - y0, 1)
            mt, mb = rng.uniform(0.0, 0.3) * lh, rng.uniform(0.0, 0.3) * lh
            ml, mr = rng.uniform(0.0, 0.5) * lh, rng.uniform(0.0, 0.5) * lh
        box = (max(0, int(x0 - ml)), max(0, int(y0 - mt)), min(w, int(x1 + mr + 1)), min(h, int(y1 + mb + 1)))
        if box[2] - box[0] < 2 or box[3] - box[1] < 2:
            box = (max(0, x0 - 1), max(0, y0 - 1), min(w, x1 + 2), min(h, y1 + 2))
        image = image.crop(box)
        if rng.random() < 0.3:
            image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.3, 0.9)))
        if rng.random() < 0.15:  # the game or the compositor scaled the screen
            f = rng.uniform(0.7, 1.4)
            image = image.resize((max(1, int(image.width * f)), max(1, int(image.height * f))), Image.BILINEAR)
        if rng.random() < 0.5:
            buf = io.BytesIO()
            image.save(buf, "JPEG", quality=rng.randint(35, 95))
            image = Image.open(io.BytesIO(buf.getvalue())).convert("RGB")
        return np.asarray(image), text


def to_input(crop, max_width=None):
    """The recogniser's input for one crop: [3, 48, W] float32, RGB in [-1, 1], W = ceil(48 * ratio).

    Resized as the program resizes (OpenCV's INTER_LINEAR: half-pixel centres, no antialiasing), so
    that large text looks the same in training as on screen."""
    import torch
    import torch.nn.functional as F
    h, w = crop.shape[:2]
    width = max(1, int(np.ceil(HEIGHT * w / h)))
    if max_width:
        width = min(width, max_width)
    x = torch.from_numpy(np.array(crop, dtype=np.uint8)).permute(2, 0, 1)[None].float()
    x = F.interpolate(x, size=(HEIGHT, width), mode="bilinear", align_corners=False)
    x = torch.round(x.clamp(0, 255))
    return (x[0] * (1 / 127.5) - 1.0).numpy()
