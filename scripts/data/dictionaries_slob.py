# Writes a StarDict dictionary (type-g or -h text, .idx + .dict.dz) as slob files with pyglossary's
# slob writer, one folder per compression, and lists what the slob reference reader reads back:
# one line per reference, key TAB SHA-1 of its content. Used by dictionaries_slob.sh.
#   dictionaries_slob.py IDX DICT_DZ OUT_DIR NAME
import gzip, hashlib, os, struct, sys, bz2
sys.path.insert(0, '/usr/lib/python3/dist-packages')
from pyglossary.plugin_lib import slob

# pyglossary 4.5 binds every compressor of that loop to the last module (zlib): "bz2" bins would
# be zlib data that its own reader cannot read.
slob.COMPRESSIONS['bz2'] = slob.Compression(lambda x: bz2.compress(x, 9), bz2.decompress)

idx, dict_dz, out_dir, name = sys.argv[1:5]
data = gzip.open(dict_dz).read()
raw = open(idx, 'rb').read()
entries, at = [], 0
while at < len(raw):
    end = raw.index(b'\0', at)
    offset, size = struct.unpack('>II', raw[end + 1:end + 9])
    entries.append((raw[at:end].decode('utf-8'), data[offset:offset + size]))
    at = end + 9

for compression in ('', 'zlib', 'bz2', 'lzma2'):
    label = compression or 'none'
    folder = os.path.join(out_dir, '%s-%s' % (name, label))
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name + '.slob')
    w = slob.Writer(path, compression=compression)
    w.tag('label', '%s (%s)' % (name, label))
    for word, text in entries:
        w.add(text, word, content_type='text/html; charset=utf-8')
    w.finalize()
    with slob.open(path) as r, open(os.path.join(out_dir, '%s-%s.sha1' % (name, label)), 'w', encoding='utf-8') as out:
        for blob in r:
            out.write('%s\t%s\n' % (blob.key, hashlib.sha1(blob.content).hexdigest()))
