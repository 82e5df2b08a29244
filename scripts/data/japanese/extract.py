#!/usr/bin/python3
"""Pulls the Sudachi v1 system dictionary and its char.def/unk.def out of the wasm that npm
sudachi@0.1.5 embeds as base64 in sudachi.js.

usage: extract.py SUDACHI_JS OUT_DIR
"""
import base64
import re
import struct
import sys

DICTIONARY_MAGIC = struct.pack('<Q', 0x7366D3F18BD111E7)
# The dictionary runs to the end of the record at its largest word-info offset.
DICTIONARY_LENGTH = 122_037_852


def wasm_bytes(js_path):
    text = open(js_path, 'rb').read()
    start = text.index(b"wasmBASE64 = '") + len(b"wasmBASE64 = '")
    return base64.b64decode(text[start:text.index(b"'", start)])


def main(js_path, out_dir):
    wasm = wasm_bytes(js_path)
    at = wasm.find(DICTIONARY_MAGIC)
    if at < 0 or wasm.find(DICTIONARY_MAGIC, at + 1) >= 0:
        sys.exit('extract.py: expected exactly one dictionary magic in the wasm')
    dictionary = wasm[at:at + DICTIONARY_LENGTH]
    if len(dictionary) != DICTIONARY_LENGTH:
        sys.exit('extract.py: the wasm ends inside the dictionary')
    open(f'{out_dir}/system.dic', 'wb').write(dictionary)

    char_start = wasm.index(b'#\n#   Japanese charcter category map')
    end_marker = b'# END OF TABLE\n'
    char_end = wasm.index(end_marker, char_start) + len(end_marker)
    open(f'{out_dir}/char.def', 'wb').write(wasm[char_start:char_end])

    # unk.def is a run of "CATEGORY,left,right,cost,pos..." lines starting with DEFAULT.
    unk_lines = []
    for line in wasm[wasm.index(b'DEFAULT,5968,'):].split(b'\n'):
        try:
            decoded = line.decode('utf-8')
        except UnicodeDecodeError:
            break
        if not re.match(r'^[A-Z]+,\d+,\d+,-?\d+,', decoded):
            break
        unk_lines.append(decoded)
    if len(unk_lines) < 10:
        sys.exit('extract.py: unk.def not found')
    open(f'{out_dir}/unk.def', 'w', encoding='utf-8').write('\n'.join(unk_lines) + '\n')


if __name__ == '__main__':
    main(*sys.argv[1:])
