# GCIDE peer: GNU Dico's dicod with its gcide module, unpacked from Debian's packages (not installed:
# the package ships a system service), and a copy of the shared GCIDE letters padded to all 26 files
# with the module's index built. Sourced by scripts/setup.
#   $LEXIWAND_TESTDATA/dico/root/   dicod, idxgcide, libdico2 and the libraries they need
#   $LEXIWAND_TESTDATA/dico/gcide/  CIDE.A … CIDE.Z and GCIDE.IDX
dico_out="$LEXIWAND_TESTDATA/dico"
gcide_src="$(cd "$here/.." && pwd)/../shared/testdata/gcide"
[ -f "$gcide_src/CIDE.A" ] || gcide_src="$LEXIWAND_TESTDATA/shared/gcide"  # a copy from an earlier set-up
if [ ! -f "$dico_out/.done" ] && [ ! -f "$gcide_src/CIDE.A" ]; then
  say "GCIDE letters missing at $gcide_src: the GCIDE peer tests will be skipped"
elif [ ! -f "$dico_out/.done" ]; then
  say "unpacking GNU Dico (the GCIDE peer)"
  rm -rf "$dico_out" && mkdir -p "$dico_out/debs" "$dico_out/root" "$dico_out/gcide"
  (cd "$dico_out/debs" && apt-get download -q dicod libdico2 libgsasl18 libntlm0 libgssglue1 >/dev/null 2>&1) \
    || fail "cannot download GNU Dico's packages"
  for deb in "$dico_out"/debs/*.deb; do dpkg -x "$deb" "$dico_out/root"; done
  cp "$gcide_src"/CIDE.* "$gcide_src"/INFO "$dico_out/gcide/"
  for letter in A B C D E F G H I J K L M N O P Q R S T U V W X Y Z; do
    [ -f "$dico_out/gcide/CIDE.$letter" ] || : > "$dico_out/gcide/CIDE.$letter"
  done
  LD_LIBRARY_PATH="$dico_out/root/usr/lib/x86_64-linux-gnu" "$dico_out/root/usr/libexec/idxgcide" "$dico_out/gcide" >/dev/null \
    || fail "idxgcide failed"
  rm -rf "$dico_out/debs"
  touch "$dico_out/.done"
fi
