# Hunspell dictionaries of the six stem languages, from Debian, linked where the installed data
# folder expects them: Assets/Hunspell/<lang>/index.aff and index.dic (not committed).
need_apt hunspell-en-us hunspell-de-de hunspell-fr-classical hunspell-es hunspell-ru hunspell-pt-pt
hunspell_assets="$(cd "$here/.." && pwd)/Assets/Hunspell"
for pair in en:en_US de:de_DE fr:fr_FR es:es_ES ru:ru_RU pt:pt_PT; do
  lang=${pair%%:*}; file=${pair#*:}
  src=/usr/share/hunspell/$file
  [ -f "$src.aff" ] || fail "Hunspell dictionary $src.aff missing"
  mkdir -p "$hunspell_assets/$lang"
  ln -sfn "$(readlink -f "$src.aff")" "$hunspell_assets/$lang/index.aff"
  ln -sfn "$(readlink -f "$src.dic")" "$hunspell_assets/$lang/index.dic"
done
