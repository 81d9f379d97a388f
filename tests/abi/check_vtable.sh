#!/usr/bin/env bash
# Usage: check_vtable.sh DUMP CLASS EXPECTED
# Compares the virtual slots of CLASS in GCC's class-layout dump
# (-fdump-lang-class) with EXPECTED: one slot a line, "operation supplier",
# '#' starts a comment.
set -euo pipefail
dump=$1
class=$2
expected=$3

# Each slot after offset-to-top and type info as "operation supplier": the
# dump prints "OFFSET (int (*)(...))Supplier::operation".
actual=$(awk -v header="Vtable for $class" '
  $0 == header { inside = 1; next }
  inside && $0 == "" { exit }
  inside && /^[0-9]/ && ++entry > 2 {
    text = substr($0, index($0, "(...))") + 6)
    supplier = ""
    while ((cut = index(text, "::")) > 0) {
      supplier = supplier (supplier == "" ? "" : "::") substr(text, 1, cut - 1)
      text = substr(text, cut + 2)
    }
    print text, supplier
  }' "$dump")

wanted=$(sed -e 's/#.*//' -e 's/[[:space:]][[:space:]]*/ /g' -e 's/^ //' -e 's/ $//' \
  "$expected" | grep -v '^$')

if [[ -z "$actual" ]]; then
  echo "no \"Vtable for $class\" in $dump" >&2
  exit 1
fi
if ! diff <(echo "$wanted") <(echo "$actual") >&2; then
  echo "virtual slots of $class differ from $expected (< expected, > compiler)" >&2
  exit 1
fi
echo "$class: $(wc -l <<<"$actual") virtual slots as expected"
