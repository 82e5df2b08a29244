"""The character lists of our recognition models.

The key file holds one character a line; the recogniser adds "blank" in front (class 0) and the space
at the end (the last class), so the space never appears in the file.
"""

import unicodedata

# Every letter of the languages the Latin model serves, lower case; upper case is derived.
LATIN_LETTERS = {
    "en": "abcdefghijklmnopqrstuvwxyz",
    "es": "áéíóúüñ",
    "fr": "àâæçéèêëîïôœùûüÿ",
    "de": "äöüß",
    "it": "àèéìíîòóùú",
    "pt": "áâãàçéêíóôõú",
    "tr": "çğıöşüâîû",
    "nl": "éèëïöü",
    "sv": "åäöé",
    "pl": "ąćęłńóśźż",
    "da": "æøåé",
    "nb": "æøåéèêóòô",
    "fi": "äöåšž",
    "cs": "áčďéěíňóřšťúůýž",
    "hu": "áéíóöőúüű",
    "sk": "áäčďéíĺľňóôŕšťúýž",
    "hr": "čćđšž",
    "sr-Latn": "čćđšž",
    "sl": "čšž",
    "bs": "čćđšž",
    "la": "āēīōūȳ",
    "id": "",
    "ro": "ăâîșțşţ",
}

LATIN_PUNCTUATION = (
    "0123456789"
    "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"
    "¡¿«»„“”‘’‚‹›–—…·•°€£¥¢§©®™×÷±¶′″"
)


def _upper(c):
    if c == "ß":
        return "ẞ"
    if c == "ı":
        return "I"
    u = c.upper()
    return u if len(u) == 1 else None


def latin_characters():
    """The Latin model's characters in key-file order (letters, then İ, digits and punctuation)."""
    seen = []
    for letters in LATIN_LETTERS.values():
        for c in letters:
            for v in (c, _upper(c)):
                if v and v not in seen:
                    seen.append(v)
    seen.append("İ")
    for c in LATIN_PUNCTUATION:
        if c not in seen:
            seen.append(c)
    return [unicodedata.normalize("NFC", c) for c in seen]


def japanese_characters():
    """ASCII, then every character of JIS X 0208 (symbols, full-width forms, kana, both kanji
    levels, Greek, Cyrillic, box drawing) in the standard's order, and the full-width tilde screens
    use for the wave dash."""
    seen = [chr(c) for c in range(0x21, 0x7F)]
    for row in range(0xA1, 0xF5):
        for cell in range(0xA1, 0xFF):
            try:
                c = bytes((row, cell)).decode("euc_jp")
            except UnicodeDecodeError:
                continue
            if c not in seen and not c.isspace():
                seen.append(c)
    if "～" not in seen:
        seen.append("～")
    return seen


CHARSETS = {"latin": latin_characters, "japanese": japanese_characters}


def write_keys(name, path):
    chars = CHARSETS[name]()
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(chars) + "\n")
    return chars


def read_keys(path):
    with open(path, encoding="utf-8-sig") as f:
        return [line.rstrip("\r\n") for line in f if line.rstrip("\r\n")]
