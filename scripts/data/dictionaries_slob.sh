# Slob: the czech StarDict dictionary written as slob files by pyglossary's slob writer, in every
# compression, with the reference reader's view of each. Sourced by scripts/setup after
# dictionaries.sh.
#   dictionaries-slob/czech-{none,zlib,bz2,lzma2}/czech.slob
#   dictionaries-slob/czech-{none,zlib,bz2,lzma2}.sha1   key TAB SHA-1 of the content, per reference
slob_out="$LEXIWAND_TESTDATA/dictionaries-slob"
if [ ! -f "$slob_out/.done" ]; then
  need_apt python3-pyglossary python3-icu
  rm -rf "$slob_out.partial" && mkdir -p "$slob_out.partial"
  (
    set -e
    czech="$LEXIWAND_TESTDATA/dictionaries/czech"
    /usr/bin/python3 "$here/data/dictionaries_slob.py" "$czech/czech-cizi.idx" "$czech/czech-cizi.dict.dz" \
      "$slob_out.partial" czech
    [ -s "$slob_out.partial/czech-lzma2.sha1" ]
  ) || fail "cannot prepare the slob test data"
  rm -rf "$slob_out" && mv "$slob_out.partial" "$slob_out"
  touch "$slob_out/.done"
fi
