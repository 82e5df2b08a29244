# Dictionary engine, JSON formats: no jmdict-simplified, kanjidic2 JSON or Kaikki file is packaged,
# so real EDRDG data from Debian is converted by a script of ours (stdlib Python), one folder each
# under $LEXIWAND_TESTDATA/dictionaries-json/. Sourced by scripts/setup.
#   jmdict/     Debian edict (EDICT, 2021-02-03) in the jmdict-simplified layout, 131 MB
#   kaikki/     the same words as Kaikki JSON lines, one line per form, 100 MB
#   kanjidic2/  Debian kanjidic-xml (13,108 characters) in the kanjidic2 JSON layout
# jq is the peer the benchmark compares the Kaikki scan with.
json_out="$LEXIWAND_TESTDATA/dictionaries-json"
need_apt jq
if [ ! -f "$json_out/.done" ]; then
  need_apt edict kanjidic-xml
  say "converting EDICT and KANJIDIC2 to the JSON dictionary layouts"
  rm -rf "$json_out.partial"
  /usr/bin/python3 "$here/data/dictionaries_json.py" /usr/share/edict/edict /usr/share/edict/kanjidic2.xml.gz \
    "$json_out.partial" || fail "cannot prepare the JSON dictionary test data"
  rm -rf "$json_out" && mv "$json_out.partial" "$json_out"
  touch "$json_out/.done"
fi
