#!/bin/sh
# Writes the import fuzzer's seeds that are too large to write by hand: JSON
# values nested deep and lines long, each under the fuzzer's 100,000 bytes.
# The first byte picks the format (bit 0: JSON Lines), --reemplazar (bit 1) and
# the layout (bit 2: a status field, slots numbered from 1).
set -eu
cd "$(dirname "$0")/corpus/importar"
repetir() { head -c "$2" /dev/zero | tr '\0' "$1"; }
{ printf '\001{"registro":0,"n":1,"t":'; repetir '[' 40000; repetir ']' 40000; printf '}\n'; } > hondo
{ printf '\003{"registro":'; repetir '[' 20000; repetir '{' 1; printf '"a":1}'; repetir ']' 20000; printf ',"n":1,"t":"a"}\n'; } > hondo_registro
{ printf '\001{"registro":3,"n":1,"t":"'; repetir 'x' 90000; printf '"}\n{"registro":5,"n":2,"t":"b"}\n'; } > largo_jsonl
{ printf '\000registro,n,t\n3,1,"'; repetir 'y' 90000; printf '"\n5,2,b\n'; } > largo_csv
