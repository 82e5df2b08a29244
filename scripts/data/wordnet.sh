# WordNet 3.0 in WN-LMF 1.1: Debian's wordnet-base database files converted by a script of ours, and
# the wn program (Debian wordnet) the tests compare the articles with. Sourced by scripts/setup; adds
# $LEXIWAND_TESTDATA/wordnet/wn30/wn30.xml.
need_apt wordnet python3-lxml
wordnet_out="$LEXIWAND_TESTDATA/wordnet"
if [ ! -f "$wordnet_out/.done" ]; then
  say "converting WordNet 3.0 to WN-LMF (about 20 s)"
  rm -rf "$wordnet_out.partial" && mkdir -p "$wordnet_out.partial/wn30"
  /usr/bin/python3 "$here/data/wordnet_lmf.py" /usr/share/wordnet "$wordnet_out.partial/wn30/wn30.xml" \
    || fail "cannot convert WordNet to WN-LMF"
  rm -rf "$wordnet_out" && mv "$wordnet_out.partial" "$wordnet_out"
  touch "$wordnet_out/.done"
fi
