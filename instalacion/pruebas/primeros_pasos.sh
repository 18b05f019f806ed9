#!/usr/bin/env bash
# A newcomer's path: the command alone built afresh from the source (the
# README's target, without tests), installed into a temporary prefix; its
# man page read by `man -l`; its completion taken by bash's `complete` once
# the installed file is sourced; then the README's first steps, taken from
# the README itself (the C program, the layout, each `$` command) and run
# by the installed command, each with the exact output the README shows.
#   primeros_pasos.sh CMAKE SOURCE_DIR
# Without a C compiler, man or the sqlite3 shell, the exit status is 77.
set -euo pipefail
cmake=$1 fuente=$2

export LC_ALL=C.UTF-8
temporal=$(mktemp -d)
trap 'rm -rf "$temporal"' EXIT
falla() {
    echo "FAIL: $*" >&2
    exit 1
}
for programa in cc man sqlite3; do
    if ! command -v "$programa" > /dev/null; then
        echo "skipped: $programa is not installed" >&2
        exit 77
    fi
done

# A build as the README's users make it, of the targets its line names for
# the command alone (Debug: only quicker to build).
linea=$(grep -m1 -- '--build --preset default --target directo_comando' "$fuente/README.md") ||
    falla "the README has no line that builds the command alone"
linea=${linea#*--target }
read -r -a objetivos <<< "${linea%% &&*}"
"$cmake" -S "$fuente" -B "$temporal/construccion" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDIRECTO_PRUEBAS=OFF \
    -DDIRECTO_WERROR=OFF > "$temporal/configuracion.txt" 2>&1 || falla "configure: $(tail -5 "$temporal/configuracion.txt")"
"$cmake" --build "$temporal/construccion" --target "${objetivos[@]}" -j 8 \
    > "$temporal/construccion.txt" 2>&1 || falla "build: $(tail -5 "$temporal/construccion.txt")"
prefijo=$temporal/prefijo
"$cmake" --install "$temporal/construccion" --prefix "$prefijo" > /dev/null || falla "cmake --install"
export PATH=$prefijo/bin:$PATH

# The page, as man reads a file, without a warning.
MANWIDTH=80 man --warnings -l "$prefijo/share/man/man1/directo.1" > "$temporal/pagina.txt" 2> "$temporal/avisos.txt" ||
    falla "man -l"
[[ ! -s $temporal/avisos.txt ]] || falla "man -l warns: $(head -3 "$temporal/avisos.txt")"
grep -q 'importar' "$temporal/pagina.txt" || falla "the page does not name importar"

# The completion, as bash takes it from the installed file.
bash -c "source '$prefijo/share/bash-completion/completions/directo' && complete -p directo" > /dev/null ||
    falla "complete -p directo after sourcing the installed completion"

# The README's first steps, in a folder of their own.
pasos=$temporal/pasos
mkdir "$pasos"
seccion=$(awk '/^## First steps with the command$/ { en = 1; next } en && /^#+ / { exit } en' "$fuente/README.md")
[[ -n $seccion ]] || falla "the README has no section First steps with the command"
bloque() { awk -v clase="$1" '$0 == "```" clase { en = 1; next } en && /^```$/ { exit } en' <<< "$seccion"; }
bloque c > "$pasos/articulo.c"
bloque toml > "$pasos/articulo.toml"
[[ -s $pasos/articulo.c && -s $pasos/articulo.toml ]] || falla "the first steps have no C program or no layout"
# Each "$ " line is a command; the lines after it, to the next, its output
# (standard error with it, as a terminal shows both).
ordenes=0
comando='' esperado=''
correr() {
    [[ -n $comando ]] || return 0
    local salida
    salida=$(cd "$pasos" && bash -c "$comando" 2>&1) || true
    [[ $salida == "$esperado" ]] || falla "$comando"$'\nexpected:\n'"$esperado"$'\ngot:\n'"$salida"
    ordenes=$((ordenes + 1))
}
while IFS= read -r linea; do
    if [[ $linea == '$ '* ]]; then
        correr
        comando=${linea#'$ '} esperado=''
    else
        esperado+=${esperado:+$'\n'}$linea
    fi
done < <(bloque sh)
correr
((ordenes >= 8)) || falla "the first steps ran $ordenes commands"
