#!/usr/bin/env bash
# Checks the release shared object as the dynamic loader sees it.
# usage: check_elf.sh READELF LIBRARY EXPECTED_MACHINE [OPTION...]
#   --class ELF64|ELF32      the ELF class (default ELF64)
#   --property TEXT          a GNU property the object must carry, as readelf -n
#                            prints it (e.g. "x86 feature: IBT, SHSTK"); repeatable
#   --stack-protector SYMBOL the C library symbol that the stack protector's
#                            failure path calls (e.g. __stack_chk_fail)
# The architecture's expectations come from the caller (the arch table in
# tests/CMakeLists.txt).
set -uo pipefail
# readelf is read by its English labels: the C locale, and no translation
# through LANGUAGE (which gettext honours even under LC_ALL=C.UTF-8).
export LC_ALL=C
unset LANGUAGE

readelf=$1
lib=$2
machine=$3
shift 3
class=ELF64
properties=()
stack_protector=
while [ "$#" -gt 0 ]; do
  case "$1" in
  --class) class=$2 ;;
  --property) properties+=("$2") ;;
  --stack-protector) stack_protector=$2 ;;
  *)
    echo "check_elf.sh: unknown option '$1'" >&2
    exit 2
    ;;
  esac
  shift 2
done
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok:   $*"; }
expect() { # expect DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

[ -f "$lib" ] || {
  echo "FAIL: no such file: $lib"
  exit 1
}
dir=$(dirname "$lib")
header=$("$readelf" -hW "$lib")
dynamic=$("$readelf" -dW "$lib")
segments=$("$readelf" -lW "$lib")
sections=$("$readelf" -SW "$lib")
# PowerPC64 adds its local entry offset to the visibility column.
dynsyms=$("$readelf" --dyn-syms -W "$lib" | sed 's/ \[<localentry>: [0-9]*\]//')
versions=$("$readelf" -VW "$lib")
notes=$("$readelf" -nW "$lib")

# Identity: file, soname, links.
expect "file is libliborvane.so.0.0.0" [ "$(basename "$lib")" = libliborvane.so.0.0.0 ]
expect "link libliborvane.so.0 -> libliborvane.so.0.0.0" \
  [ "$(readlink "$dir/libliborvane.so.0")" = libliborvane.so.0.0.0 ]
expect "link libliborvane.so -> libliborvane.so.0" \
  [ "$(readlink "$dir/libliborvane.so")" = libliborvane.so.0 ]
soname=$(sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p' <<<"$dynamic")
expect "soname is libliborvane.so.0 (got '$soname')" [ "$soname" = libliborvane.so.0 ]

# Target.
got_class=$(sed -n 's/^ *Class: *//p' <<<"$header")
expect "class is '$class' (got '$got_class')" [ "$got_class" = "$class" ]
expect "shared object" grep -qE 'Type:[[:space:]]+DYN' <<<"$header"
got_machine=$(sed -n 's/^ *Machine: *//p' <<<"$header")
expect "machine is '$machine' (got '$got_machine')" [ "$got_machine" = "$machine" ]

# Dependencies: the C library, and at most the dynamic loader besides.
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
expect "needs libc.so.6" grep -qx 'libc.so.6' <<<"$needed"
others=$(grep -vxE 'libc\.so\.6|ld-linux[-a-z0-9_.]*\.so\.[0-9]+' <<<"$needed" || true)
expect "needs nothing else (extra: ${others:-none})" [ -z "$others" ]
version_files=$(sed -n 's/.*File: *\([^ ]*\).*/\1/p' <<<"$versions" | sort -u)
others=$(grep -vxE 'libc\.so\.6|ld-linux[-a-z0-9_.]*\.so\.[0-9]+' <<<"$version_files" || true)
expect "symbol versions come from the C library only (extra: ${others:-none})" [ -z "$others" ]

# Loading and unloading run none of its code.
for tag in INIT FINI INIT_ARRAY FINI_ARRAY PREINIT_ARRAY INIT_ARRAYSZ FINI_ARRAYSZ TEXTREL; do
  expect "no $tag entry" bash -c '! grep -q "($1)" <<<"$2"' _ "$tag" "$dynamic"
done
for section in .init .fini .init_array .fini_array .preinit_array .ctors .dtors; do
  expect "no $section section" bash -c '! grep -qE "\] \\$1 " <<<"$2"' _ "$section" "$sections"
done

# Hardening.
expect "bound at load time (-z now)" grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic"
expect "relocations read-only after load (-z relro)" grep -q 'GNU_RELRO' <<<"$segments"
stack=$(grep 'GNU_STACK' <<<"$segments" || true)
expect "stack present and not executable (-z noexecstack)" \
  bash -c '[ -n "$1" ] && ! grep -q "RWE" <<<"$1"' _ "$stack"
# The linker keeps a property only if every object linked in has it, so the
# note says that all of the object's code was built with it.
for property in ${properties[@]+"${properties[@]}"}; do
  got=$(sed -n 's/.*Properties: *//p' <<<"$notes" | tr '\n' ' ')
  expect "GNU property '$property' (got '${got% }')" grep -qF "Properties: $property" <<<"$notes"
done
if [ -n "$stack_protector" ]; then
  # The text is formatted in a stack array, so a stack protector, if built
  # in, has a failure path that calls into the C library.
  expect "stack protector ($stack_protector from the C library)" \
    bash -c 'awk "\$7 == \"UND\" { print \$8 }" <<<"$1" | grep -qE "^$2(@|\$)"' _ "$dynsyms" "$stack_protector"
fi

# Exactly one defined dynamic symbol that others can bind to: the function,
# with C linkage and default visibility. (Local entries, such as the section
# symbol some linkers put there, bind nothing.)
defined=$(awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL"' <<<"$dynsyms")
count=$(grep -c . <<<"$defined" || true)
expect "exactly one defined global dynamic symbol (got $count)" [ "$count" -eq 1 ]
expect "it is orvane_calculate, a global function with default visibility" \
  bash -c 'awk "{ print \$4, \$5, \$6, \$8 }" <<<"$1" | grep -qx "FUNC GLOBAL DEFAULT orvane_calculate"' _ "$defined"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed for $lib"
  exit 1
fi
echo "all checks passed for $lib"
