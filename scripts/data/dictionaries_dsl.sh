# DSL dictionaries: Debian's WordNet in DSL form, unpacked from its package (not installed), and
# slices of it in the other encodings. Sourced by scripts/setup.
#   $LEXIWAND_TESTDATA/dsl/wordnet/        goldendict-wordnet.dsl.dz, goldendict-wordnet_abrv.dsl
#   $LEXIWAND_TESTDATA/dsl/slice-utf16le/  its first 20,000 entries, UTF-16LE without mark (plain .dsl)
#   $LEXIWAND_TESTDATA/dsl/slice-utf8crlf/ the same entries, UTF-8 with CR LF line ends
#   $LEXIWAND_TESTDATA/dsl/slice-utf8/     the same entries, UTF-8 with mark and LF
#   (each slice with WordNet's abbreviation file as slice_abrv.dsl)
#   $LEXIWAND_TESTDATA/dsl/wordnet.tab     the peer's reading of WordNet (pyglossary, tab-separated)
dsl_out="$LEXIWAND_TESTDATA/dsl"
if [ ! -f "$dsl_out/.done" ]; then
  say "unpacking the WordNet DSL dictionary"
  rm -rf "$dsl_out.partial" && mkdir -p "$dsl_out.partial/debs" "$dsl_out.partial/root"
  (
    set -e
    cd "$dsl_out.partial"
    (cd debs && apt-get download -q goldendict-wordnet >/dev/null 2>&1)
    for deb in debs/*.deb; do dpkg -x "$deb" root; done
    mkdir wordnet slice-utf16le slice-utf8crlf slice-utf8
    cp root/usr/share/goldendict-wordnet/goldendict-wordnet.dsl.dz root/usr/share/goldendict-wordnet/goldendict-wordnet_abrv.dsl wordnet/
    /usr/bin/python3 - <<'PY'
import gzip
text = gzip.open("wordnet/goldendict-wordnet.dsl.dz").read().decode("utf-8-sig")
out, entries, in_body = [], 0, True
for line in text.split("\n"):
    starts_entry = line and line[0] not in " \t#"
    if starts_entry and in_body:
        entries += 1
        if entries > 20000:
            break
    if line:
        in_body = not starts_entry and line[0] != "#"
    out.append(line)
body = "\n".join(out) + "\n"
open("slice-utf16le/slice.dsl", "wb").write(body.encode("utf-16-le"))
open("slice-utf8crlf/slice.dsl", "wb").write(body.replace("\n", "\r\n").encode("utf-8"))
open("slice-utf8/slice.dsl", "wb").write(body.encode("utf-8-sig"))
PY
    for slice in slice-utf16le slice-utf8crlf slice-utf8; do cp wordnet/goldendict-wordnet_abrv.dsl "$slice/slice_abrv.dsl"; done
    rm -rf debs root
  ) || fail "cannot prepare the DSL test data"
  rm -rf "$dsl_out" && mv "$dsl_out.partial" "$dsl_out"
  touch "$dsl_out/.done"
fi
if [ ! -f "$dsl_out/wordnet.tab" ] && [ -f "$dsl_out/.done" ]; then
  need_apt python3-pyglossary
  say "converting the WordNet DSL with pyglossary (the peer, about a minute)"
  pyglossary "$dsl_out/wordnet/goldendict-wordnet.dsl.dz" "$dsl_out/wordnet.tab.partial" --read-format=ABBYYLingvoDSL \
    --write-format=Tabfile --no-progress-bar >/dev/null 2>&1 && mv "$dsl_out/wordnet.tab.partial" "$dsl_out/wordnet.tab" \
    || say "pyglossary could not read the WordNet DSL: the peer comparison will be skipped"
fi
