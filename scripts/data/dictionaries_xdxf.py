# Rewrites the czech dictionary (pyglossary tab-separated export) as XDXF articles: the headword in
# <k>, the bracketed pronunciation in <tr>, each meaning paragraph in <dtrn>. Used by dictionaries.sh.
import re, sys, html
src, dst = sys.argv[1], sys.argv[2]
pron = re.compile(r'^\[<i>(.*?)</i>\]$')
def strip(s): return html.unescape(re.sub(r'<[^>]+>', '', s))
with open(src, encoding='utf-8') as f, open(dst, 'w', encoding='utf-8') as out:
    for line in f:
        line = line.rstrip('\n')
        if line.startswith('##') or '\t' not in line: continue
        word, defi = line.split('\t', 1)
        parts = [p for p in defi.split('\\n') if p]
        body = ['<k>%s</k>' % html.escape(word.replace('\\\\', '\\'), quote=False)]
        for p in parts:
            m = pron.match(p)
            if m: body.append('<tr>%s</tr>' % html.escape(strip(m.group(1)), quote=False))
            else: body.append('<dtrn>%s</dtrn>' % html.escape(strip(p), quote=False))
        out.write(word + '\t' + '\\n'.join(body) + '\n')
