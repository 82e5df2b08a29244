# The whole lookup, end to end: a Japanese StarDict from Debian's dict-freedict-jpn-eng, and the
# peers the lookup benchmark compares with (import from imagemagick, tesseract, sdcv).
# Sourced by scripts/setup; adds $LEXIWAND_TESTDATA/lookup/jpn-eng/jpn-eng.{ifo,idx,dict.dz}
# (sametypesequence=m, dictzip).
need_apt dict-freedict-jpn-eng imagemagick sdcv tesseract-ocr tesseract-ocr-eng tesseract-ocr-chi-sim python3-pyglossary dictzip
lookup_out="$LEXIWAND_TESTDATA/lookup"
if [ ! -f "$lookup_out/.done" ]; then
  say "converting dict-freedict-jpn-eng to StarDict (dictd -> tab file -> pyglossary)"
  rm -rf "$lookup_out.partial" && mkdir -p "$lookup_out.partial/jpn-eng"
  (
    set -e
    cd "$lookup_out.partial"
    /usr/bin/python3 "$here/data/freedict_tab.py" /usr/share/dictd/freedict-jpn-eng.index \
      /usr/share/dictd/freedict-jpn-eng.dict.dz jpn-eng.tab
    pyglossary jpn-eng.tab jpn-eng/jpn-eng.ifo --read-format=Tabfile --write-format=Stardict \
      --write-options="sametypesequence=m;dictzip=True" --no-progress-bar >/dev/null 2>&1
    rm -f jpn-eng.tab
    # Name the book after its source rather than the intermediate file.
    sed -i -e 's/^bookname=.*/bookname=FreeDict Japanese-English/' \
      -e 's/^description=.*/description=Debian dict-freedict-jpn-eng, converted to StarDict/' jpn-eng/jpn-eng.ifo
    [ -f jpn-eng/jpn-eng.idx ] && [ -f jpn-eng/jpn-eng.dict.dz ]
  ) || fail "cannot prepare the Japanese StarDict"
  rm -rf "$lookup_out" && mv "$lookup_out.partial" "$lookup_out"
  touch "$lookup_out/.done"
fi
