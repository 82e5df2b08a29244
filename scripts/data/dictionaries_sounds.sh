# Article sounds: a StarDict dictionary with spoken words in its res/ folder, for the native
# article view's sound buttons. Sourced by scripts/setup after dictionaries.sh.
#   dictionaries-sounds/czech-sounds/  the czech-xdxf files plus res/hello.wav (espeak-ng) and
#                                      res/hello.ogg (the same speech as Ogg Vorbis, sox)
sounds_out="$LEXIWAND_TESTDATA/dictionaries-sounds"
if [ ! -f "$sounds_out/.done" ]; then
  need_apt espeak-ng sox
  rm -rf "$sounds_out.partial" && mkdir -p "$sounds_out.partial/czech-sounds/res"
  (
    set -e
    cd "$sounds_out.partial/czech-sounds"
    cp "$LEXIWAND_TESTDATA/dictionaries/czech-xdxf/"czech-xdxf.{ifo,idx,dict.dz} .
    espeak-ng -w res/hello.wav "hello" >/dev/null 2>&1
    sox res/hello.wav res/hello.ogg
    [ -s res/hello.wav ] && [ -s res/hello.ogg ]
  ) || fail "cannot prepare the article sound test data"
  rm -rf "$sounds_out" && mv "$sounds_out.partial" "$sounds_out"
  touch "$sounds_out/.done"
fi
