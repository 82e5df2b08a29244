# Public data files kept beside the repository (../shared/testdata): copied into the data cache so
# that tests find them even from a clone that has no such neighbour.
shared_src="$(cd "$here/.." && pwd)/../shared/testdata"
if [ -d "$shared_src" ]; then
  mkdir -p "$LEXIWAND_TESTDATA/shared"
  cp -ru "$shared_src"/. "$LEXIWAND_TESTDATA/shared/"
  chmod -R u+w "$LEXIWAND_TESTDATA/shared"
fi
