"""Renders text lines as a screen shows them and turns them into the recogniser's input.

A line is drawn with one font at 12-40 px, dark on light or light on dark, cropped to its ink with
a small margin, and spoiled as screenshots are: a slight blur, colour fringes of subpixel rendering
and JPEG loss. Every random choice of sample i comes from Random(seed, i): the same seed and index
always give the same image, so a resumed run sees the data an uninterrupted one would."""

import io
import random

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

HEIGHT = 48  # the recogniser's line height


class Fonts:
    """Font faces loaded once per size; a .ttc face is found by its name."""

    def __init__(self, specs):
        self.specs = [dict(s, index=self._face_index(s)) for s in specs]
        self._cache = {}

    @staticmethod
    def _face_index(spec):
        for index in range(32):
            try:
                font = ImageFont.truetype(spec["file"], 20, index=index)
            except OSError:
                break
            if font.getname()[0] == spec["face"]:
                return index
        raise SystemExit("font face %r not found in %s" % (spec["face"], spec["file"]))

    def get(self, spec, size):
        key = (spec["file"], spec["index"], size)
        if key not in self._cache:
            self._cache[key] = ImageFont.truetype(spec["file"], size, index=spec["index"])
        return self._cache[key]


def _colours(rng):
    light = rng.randint(200, 255)
    dark = rng.randint(0, 70)
    tint = [rng.randint(-20, 20) for _ in range(3)]
    paper = tuple(max(0, min(255, light + t)) for t in tint)
    ink = tuple(max(0, min(255, dark + t)) for t in tint)
    return (ink, paper) if rng.random() < 0.65 else (paper, ink)


def render(text, fonts, spec, rng):
    """An RGB image HEIGHT pixels high holding `text`."""
    size = rng.randint(12, 40)
    font = fonts.get(spec, size)
    ink, paper = _colours(rng)
    left, top, right, bottom = font.getbbox(text)
    pad = max(2, size // 5)
    subpixel = rng.random() < 0.3
    if subpixel:
        # Drawn three times larger, brought back to the line's height, and each colour channel
        # sampled a third of a pixel apart.
        big = fonts.get(spec, 3 * size)
        bl, bt, br, bb = big.getbbox(text)
        mask = Image.new("L", (br - bl + 6 * pad, bb - bt + 6 * pad), 0)
        ImageDraw.Draw(mask).text((3 * pad - bl, 3 * pad - bt), text, font=big, fill=255)
        mask = mask.resize((mask.width // 3 * 3, max(1, mask.height // 3)), Image.BOX)
        coverage = np.asarray(mask, dtype=np.float32) / 255
        alpha = np.stack([coverage[:, k::3] for k in range(3)], axis=2)
        paper_a = np.array(paper, dtype=np.float32)
        ink_a = np.array(ink, dtype=np.float32)
        image = Image.fromarray((paper_a * (1 - alpha) + ink_a * alpha).astype(np.uint8), "RGB")
    else:
        image = Image.new("RGB", (right - left + 2 * pad, bottom - top + 2 * pad), paper)
        ImageDraw.Draw(image).text((pad - left, pad - top), text, font=font, fill=ink)
    if rng.random() < 0.4:
        image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.2, 0.8)))
    if rng.random() < 0.5:
        buffer = io.BytesIO()
        image.save(buffer, "JPEG", quality=rng.randint(55, 95))
        image = Image.open(io.BytesIO(buffer.getvalue())).convert("RGB")
    ratio = image.width / image.height
    return image.resize((max(8, int(round(HEIGHT * ratio))), HEIGHT), Image.BILINEAR)


def to_input(images, width):
    """A batch as the recogniser feeds it: N x 3 x HEIGHT x width, RGB scaled to [-1, 1], each line
    at the left and the rest 0."""
    batch = np.zeros((len(images), 3, HEIGHT, width), dtype=np.float32)
    for k, image in enumerate(images):
        pixels = np.asarray(image, dtype=np.float32)[:, :width, :] / 127.5 - 1.0
        batch[k, :, :, : pixels.shape[1]] = pixels.transpose(2, 0, 1)
    return batch


def sample_rng(seed, index):
    return random.Random(seed * 1000003 + index)
