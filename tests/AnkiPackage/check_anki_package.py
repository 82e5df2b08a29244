#!/usr/bin/python3
"""Checks an Anki package (.apkg, legacy "collection.anki21" kind) against Anki's collection schema 11
with the Python standard library only, independently of the writer.

usage: check_anki_package.py PACKAGE [--notes N] [--cards N] [--decks N] [--media N]

Prints one line per problem and exits with 1 when there is any; prints a summary and exits with 0
otherwise. The counts, when given, must match exactly (decks include "Default").
"""
import argparse
import hashlib
import html
import json
import os
import re
import sqlite3
import sys
import tempfile
import zipfile

TABLES = {
    "col": ["id", "crt", "mod", "scm", "ver", "dty", "usn", "ls", "conf", "models", "decks", "dconf", "tags"],
    "notes": ["id", "guid", "mid", "mod", "usn", "tags", "flds", "sfld", "csum", "flags", "data"],
    "cards": ["id", "nid", "did", "ord", "mod", "usn", "type", "queue", "due", "ivl", "factor", "reps", "lapses",
              "left", "odue", "odid", "flags", "data"],
    "revlog": ["id", "cid", "usn", "ease", "ivl", "lastIvl", "factor", "time", "type"],
    "graves": ["usn", "oid", "type"],
}
INDEXES = {
    "ix_cards_nid": ("cards", ["nid"]),
    "ix_cards_sched": ("cards", ["did", "queue", "due"]),
    "ix_cards_usn": ("cards", ["usn"]),
    "ix_notes_csum": ("notes", ["csum"]),
    "ix_notes_usn": ("notes", ["usn"]),
    "ix_revlog_cid": ("revlog", ["cid"]),
    "ix_revlog_usn": ("revlog", ["usn"]),
}
# Keys Anki reads from the legacy JSON columns.
CONF_KEYS = ["curDeck", "activeDecks", "curModel", "nextPos", "sortType", "sortBackwards", "addToCur", "newSpread",
             "dueCounts", "collapseTime", "timeLim", "estTimes", "schedVer"]
MODEL_KEYS = ["id", "name", "type", "mod", "usn", "sortf", "did", "tmpls", "flds", "css", "latexPre", "latexPost",
              "req", "tags", "vers"]
FIELD_KEYS = ["name", "ord", "sticky", "rtl", "font", "size", "media"]
TEMPLATE_KEYS = ["name", "ord", "qfmt", "afmt", "did", "bqfmt", "bafmt"]
DECK_KEYS = ["id", "name", "mod", "usn", "newToday", "revToday", "lrnToday", "timeToday", "collapsed", "desc", "dyn",
             "conf", "extendNew", "extendRev"]
DCONF_KEYS = ["id", "name", "mod", "usn", "maxTaken", "autoplay", "timer", "replayq", "dyn", "new", "lapse", "rev"]
DCONF_SUB_KEYS = {
    "new": ["delays", "ints", "initialFactor", "order", "perDay", "bury", "separate"],
    "lapse": ["delays", "mult", "minInt", "leechFails", "leechAction"],
    "rev": ["perDay", "ease4", "fuzz", "ivlFct", "maxIvl", "bury", "minSpace"],
}

# Anki's sort-field rule: media file names kept, tags removed, entities decoded, no-break spaces
# turned into plain spaces.
IMG_SRC = re.compile(r"(?is)<img[^>]+src=[\"']?([^\"'>]+)[\"']?[^>]*>")
COMMENT = re.compile(r"(?s)<!--.*?-->")
STYLE = re.compile(r"(?si)<style.*?>.*?</style>")
SCRIPT = re.compile(r"(?si)<script.*?>.*?</script>")
TAG = re.compile(r"(?s)<.*?>")


def anki_strip_html_preserving_media(text):
    text = IMG_SRC.sub(r" \1 ", text)
    for pattern in (COMMENT, STYLE, SCRIPT, TAG):
        text = pattern.sub("", text)
    return html.unescape(text).replace("\u00a0", " ")


def anki_field_checksum(text):
    return int(hashlib.sha1(anki_strip_html_preserving_media(text).encode("utf-8")).hexdigest()[:8], 16)


class Checker:
    def __init__(self):
        self.problems = []

    def fail(self, message):
        self.problems.append(message)

    def keys(self, what, obj, keys):
        if not isinstance(obj, dict):
            self.fail(f"{what} is not a JSON object")
            return
        for key in keys:
            if key not in obj:
                self.fail(f"{what} lacks the key {key!r}")

    def check_zip(self, archive):
        names = [info.filename for info in archive.infolist()]
        for info in archive.infolist():
            if info.compress_type != zipfile.ZIP_DEFLATED:
                self.fail(f"entry {info.filename!r} is not deflated")
            if "/" in info.filename or "\\" in info.filename:
                self.fail(f"entry {info.filename!r} is not at the archive's root")
        bad = archive.testzip()
        if bad:
            self.fail(f"entry {bad!r} fails its CRC check")
        if not names or names[0] != "collection.anki21":
            self.fail(f"the first entry is {names[:1]!r}, not 'collection.anki21'")
        if not names or names[-1] != "media":
            self.fail(f"the last entry is {names[-1:]!r}, not 'media'")
        if len(set(names)) != len(names):
            self.fail("entry names repeat")
        media_entries = names[1:-1]
        expected = [str(i) for i in range(len(media_entries))]
        if media_entries != expected:
            self.fail(f"media entries {media_entries[:5]!r}... are not '0', '1', ... in order")
        try:
            media = json.loads(archive.read("media").decode("utf-8"), object_pairs_hook=list)
        except (KeyError, ValueError) as e:
            self.fail(f"the media map cannot be read: {e}")
            return []
        keys = [key for key, _ in media]
        if keys != [str(i) for i in range(len(keys))]:
            self.fail("the media map's ids are not contiguous from 0 in order")
        if keys != media_entries:
            self.fail(f"the media map names {len(keys)} files but the archive holds {len(media_entries)}")
        file_names = [value for _, value in media]
        for name in file_names:
            if not isinstance(name, str) or not name or name in (".", "..") or "/" in name or "\\" in name \
                    or any(ord(c) < 32 for c in name):
                self.fail(f"unsafe media file name {name!r}")
        if len(set(file_names)) != len(file_names):
            self.fail("a media file name appears twice in the map")
        return file_names

    def check_schema(self, db):
        tables = {name: sql for name, sql in db.execute(
            "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")}
        if set(tables) != set(TABLES):
            self.fail(f"tables {sorted(tables)} are not {sorted(TABLES)}")
        for table, columns in TABLES.items():
            if table not in tables:
                continue
            found = [row[1] for row in db.execute(f"PRAGMA table_info([{table}])")]
            if found != columns:
                self.fail(f"table {table} has the columns {found}, not {columns}")
        indexes = {name: table for name, table in db.execute(
            "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'")}
        if set(indexes) != set(INDEXES):
            self.fail(f"indexes {sorted(indexes)} are not {sorted(INDEXES)}")
        for name, (table, columns) in INDEXES.items():
            if name in indexes:
                found = [row[2] for row in db.execute(f"PRAGMA index_info([{name}])")]
                if indexes[name] != table or found != columns:
                    self.fail(f"index {name} is on {indexes[name]}{found}, not {table}{columns}")

    def check_col(self, db):
        rows = db.execute("SELECT * FROM col").fetchall()
        if len(rows) != 1:
            self.fail(f"col has {len(rows)} rows, not 1")
            return None
        col = dict(zip(TABLES["col"], rows[0]))
        if col["id"] != 1 or col["ver"] != 11:
            self.fail(f"col has id {col['id']} and ver {col['ver']}, not 1 and 11")
        parsed = {}
        for key in ("conf", "models", "decks", "dconf", "tags"):
            try:
                parsed[key] = json.loads(col[key])
            except (TypeError, ValueError) as e:
                self.fail(f"col.{key} is no JSON: {e}")
                return None
        self.keys("conf", parsed["conf"], CONF_KEYS)
        for model_id, model in parsed["models"].items():
            self.check_model(model_id, model)
        for deck_id, deck in parsed["decks"].items():
            self.keys(f"deck {deck_id}", deck, DECK_KEYS)
            if str(deck.get("id")) != deck_id:
                self.fail(f"deck {deck_id} has the id {deck.get('id')}")
            if str(deck.get("conf")) not in parsed["dconf"]:
                self.fail(f"deck {deck_id} uses the missing options group {deck.get('conf')}")
        if "1" not in parsed["decks"]:
            self.fail("the deck 1 (Default) is missing")
        for conf_id, conf in parsed["dconf"].items():
            self.keys(f"options group {conf_id}", conf, DCONF_KEYS)
            for sub, keys in DCONF_SUB_KEYS.items():
                self.keys(f"options group {conf_id}.{sub}", conf.get(sub), keys)
        if str(parsed["conf"].get("curModel")) not in parsed["models"]:
            self.fail("conf.curModel names no note type")
        return parsed

    def check_model(self, model_id, model):
        self.keys(f"note type {model_id}", model, MODEL_KEYS)
        if str(model.get("id")) != model_id:
            self.fail(f"note type {model_id} has the id {model.get('id')}")
        for i, field in enumerate(model.get("flds") or []):
            self.keys(f"note type {model_id} field {i}", field, FIELD_KEYS)
            if field.get("ord") != i:
                self.fail(f"note type {model_id} field {i} has ord {field.get('ord')}")
        if not model.get("tmpls"):
            self.fail(f"note type {model_id} has no template")
        for i, template in enumerate(model.get("tmpls") or []):
            self.keys(f"note type {model_id} template {i}", template, TEMPLATE_KEYS)
        req = model.get("req")
        if not isinstance(req, list) or not all(
                isinstance(r, list) and len(r) == 3 and isinstance(r[0], int) and r[1] in ("any", "all", "none")
                and isinstance(r[2], list) for r in req):
            self.fail(f"note type {model_id} has a req {req!r} that is not a list of [ord, kind, [fields]]")

    def check_rows(self, db, parsed):
        models, decks = parsed["models"], parsed["decks"]
        notes = {}
        for row in db.execute("SELECT * FROM notes"):
            note = dict(zip(TABLES["notes"], row))
            notes[note["id"]] = note
            model = models.get(str(note["mid"]))
            if model is None:
                self.fail(f"note {note['id']} uses the missing note type {note['mid']}")
                continue
            fields = note["flds"].split("\x1f")
            if len(fields) > len(model["flds"]):
                self.fail(f"note {note['id']} has {len(fields)} fields, its note type {len(model['flds'])}")
            stripped = anki_strip_html_preserving_media(fields[0])
            if str(note["sfld"]) != stripped:
                self.fail(f"note {note['id']} has the sort field {note['sfld']!r}, Anki's rule gives {stripped!r}")
            if note["csum"] != anki_field_checksum(fields[0]):
                self.fail(f"note {note['id']} has the checksum {note['csum']}, Anki's rule gives "
                          f"{anki_field_checksum(fields[0])}")
        cards_of = {}
        card_count = 0
        for row in db.execute("SELECT * FROM cards"):
            card = dict(zip(TABLES["cards"], row))
            card_count += 1
            note = notes.get(card["nid"])
            if note is None:
                self.fail(f"card {card['id']} belongs to the missing note {card['nid']}")
                continue
            if str(card["did"]) not in decks:
                self.fail(f"card {card['id']} is in the missing deck {card['did']}")
            model = models.get(str(note["mid"]))
            if model and card["ord"] not in [t.get("ord") for t in model["tmpls"]]:
                self.fail(f"card {card['id']} has the ordinal {card['ord']} that its note type lacks")
            cards_of.setdefault(card["nid"], []).append(card["ord"])
        for note_id in notes:
            if note_id not in cards_of:
                self.fail(f"note {note_id} has no card")
        for note_id, ords in cards_of.items():
            if len(set(ords)) != len(ords):
                self.fail(f"note {note_id} has two cards of one card type")
        return len(notes), card_count

    def check_media_references(self, db, file_names):
        names = set(file_names)
        for (flds,) in db.execute("SELECT flds FROM notes"):
            for name in IMG_SRC.findall(flds):
                if name not in names:
                    self.fail(f"a note refers to {name!r}, which the media map lacks")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("package")
    for what in ("notes", "cards", "decks", "media"):
        parser.add_argument(f"--{what}", type=int)
    args = parser.parse_args()
    checker = Checker()
    found = {}
    with zipfile.ZipFile(args.package) as archive, tempfile.TemporaryDirectory() as folder:
        file_names = checker.check_zip(archive)
        if "collection.anki21" not in archive.namelist():
            checker.fail("the package has no collection.anki21")
        else:
            path = archive.extract("collection.anki21", folder)
            db = sqlite3.connect(path)
            try:
                checker.check_schema(db)
                parsed = checker.check_col(db)
                counts = checker.check_rows(db, parsed) if parsed else (None, None)
                checker.check_media_references(db, file_names)
            finally:
                db.close()
            found = {"notes": counts[0], "cards": counts[1], "decks": len(parsed["decks"]) if parsed else None,
                     "media": len(file_names)}
            for what, value in found.items():
                wanted = getattr(args, what)
                if wanted is not None and wanted != value:
                    checker.fail(f"the package holds {value} {what}, not {wanted}")
    for problem in checker.problems:
        print(problem)
    if checker.problems:
        return 1
    print(f"ok: {found['notes']} notes, {found['cards']} cards, {found['decks']} decks, {found['media']} media files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
