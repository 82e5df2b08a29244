# Independent Anki readers and a writer peer: npm anki-reader@0.3.0 (reads a collection database)
# and anki-apkg-export@4.0.3 (the benchmark's peer), each with its runtime dependencies installed
# beside it without running any install script. Sourced by scripts/setup; adds
# $LEXIWAND_TESTDATA/anki/{anki-reader,anki-apkg-export}/package/.
anki_npm_package() {
  local package="$1" dest="$LEXIWAND_TESTDATA/anki/$2"
  [ -f "$dest/.deps.done" ] && return 0
  npm_unpack "$package" "$dest"
  say "installing the dependencies of $package"
  (cd "$dest/package" && npm install --silent --ignore-scripts --omit=dev --no-audit --no-fund \
      --no-package-lock >/dev/null) || fail "cannot install the dependencies of '$package'"
  touch "$dest/.deps.done"
}
anki_npm_package anki-reader@0.3.0 anki-reader
anki_npm_package anki-apkg-export@4.0.3 anki-apkg-export
