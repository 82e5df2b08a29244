# Public data files kept beside the repository (../shared/testdata): copied into the data cache so
# that tests find them even from a clone that has no such neighbour.
shared_src="$(cd "$here/.." && pwd)/../shared/testdata"
if [ -d "$shared_src" ]; then
  mkdir -p "$LEXIWAND_TESTDATA/shared"
  cp -ru "$shared_src"/. "$LEXIWAND_TESTDATA/shared/"
  chmod -R u+w "$LEXIWAND_TESTDATA/shared"
fi
# Say now, not as a "does not exist" in some test later, which shared files are missing and which
# tests read them.
shared_tests="$(cd "$here/.." && pwd)/tests"
shared_missing=0
while IFS= read -r shared_file; do
  [ -e "$LEXIWAND_TESTDATA/$shared_file" ] && continue
  shared_missing=1
  printf 'setup: missing test data %s (from %s); needed by:\n' "$shared_file" "$shared_src" >&2
  grep -rlF --include='*.cpp' "\"$shared_file\"" "$shared_tests" | sed "s|^$shared_tests/|  tests/|" >&2
done < <(grep -rhoE --include='*.cpp' '"shared/[^"]+"' "$shared_tests" | tr -d '"' | sort -u)
if [ "$shared_missing" = 1 ]; then
  say "test data missing: put the public data files in $shared_src and run scripts/setup again"
fi
