#!/usr/bin/env bash
# The installed tool as its user gets it. `cmake --install` of the build into
# a temporary prefix, then: what lies where; the command runs from there and
# reads the example layouts; `man` finds the page through MANPATH, renders it
# without a warning, and it names every subcommand and option the help
# names (and every accented word of the help, as such); the sqlite3 shell
# loads the SQLite extension and reads a file through it; bash's completion,
# sourced from the installed file, completes the subcommands, each one's
# options and the choices of a value; pkg-config gives the library's flags
# and a program builds with them.
#   instalacion_prueba.sh CMAKE BUILD_DIR SOURCE_DIR
# CXX, CXXFLAGS and LDFLAGS: how to build a program against the library.
# A part whose program (man, groff, pkg-config, sqlite3, a compiler) is missing is
# skipped, and the exit status is then 77, once every other part passed.
set -euo pipefail
cmake=$1 construido=$2 fuente=$3

export LC_ALL=C.UTF-8
temporal=$(mktemp -d)
trap 'rm -rf "$temporal"' EXIT
prefijo=$temporal/prefijo
saltado=0
falla() {
    echo "FAIL: $*" >&2
    exit 1
}
sin() {
    echo "skipped: $1 is not installed" >&2
    saltado=1
}

"$cmake" --install "$construido" --prefix "$prefijo" > /dev/null

directo=$prefijo/bin/directo
pagina=$prefijo/share/man/man1/directo.1
completado=$prefijo/share/bash-completion/completions/directo
ejemplos=$prefijo/share/doc/directo/ejemplos
for f in "$directo" "$pagina" "$completado" "$ejemplos"/{cliente,clientesb,todos_los_tipos}.toml; do
    [[ -f $f ]] || falla "not installed: ${f#"$prefijo"/}"
done
diff <(cd "$fuente/directo/include" && find . -type f | sort) <(cd "$prefijo/include" && find . -type f | sort) ||
    falla "the installed headers are not the library's public headers"

# The command, from where it was installed, on each example layout.
"$directo" --version | grep -qx 'directo [0-9.]*' || falla "directo --version"
for esquema in "$ejemplos"/*.toml; do
    "$directo" crear "$temporal/ejemplo.dat" --cantidad 2 --reemplazar --esquema "$esquema" > /dev/null ||
        falla "directo crear with ${esquema##*/}"
    "$directo" info "$temporal/ejemplo.dat" --esquema "$esquema" > /dev/null || falla "directo info with ${esquema##*/}"
done

# The SQLite extension, as the sqlite3 shell loads it, on a file of an
# example layout.
extension=$(find "$prefijo" -path '*/sqlite3/directo.so')
[[ -n $extension ]] || falla "not installed: the SQLite extension, sqlite3/directo.so"
if command -v sqlite3 > /dev/null; then
    # Built under AddressSanitizer, it needs that runtime loaded first, and
    # the C++ runtime with it (the shell's own leaks are not its).
    precarga=()
    if [[ ${CXXFLAGS-} == *-fsanitize=*address* ]]; then
        asan=$("${CXX:-c++}" -print-file-name=libasan.so)
        cxx=$("${CXX:-c++}" -print-file-name=libstdc++.so)
        precarga=(env "LD_PRELOAD=$asan:$cxx" ASAN_OPTIONS=detect_leaks=0)
    fi
    "$directo" crear "$temporal/ejemplo.dat" --cantidad 3 --reemplazar --esquema "$ejemplos/cliente.toml" > /dev/null
    tabla="CREATE VIRTUAL TABLE c USING directo(archivo = '$temporal/ejemplo.dat', esquema = '$ejemplos/cliente.toml')"
    vacios=$("${precarga[@]}" sqlite3 :memory: ".load ${extension%.so}" "$tabla" "SELECT count(*) FROM c WHERE estado = 'vacio'")
    [[ $vacios == 3 ]] || falla "the SQLite extension in the sqlite3 shell: $vacios"
else
    sin sqlite3
fi

# What the help names: the subcommands, and each one's long options.
ayuda=$("$directo" --help)
mapfile -t subcomandos < <(awk '/^Subcomandos:$/ { en = 1; next } en && /^  [^ ]/ { print $1 } en && /^$/ { exit }' <<< "$ayuda")
((${#subcomandos[@]} >= 9)) || falla "the help lists ${#subcomandos[@]} subcommands"
opciones_de() { "$directo" "$1" --help | LC_ALL=C.UTF-8 grep -oE -- '--[[:alpha:]][[:alpha:]-]*' | LC_ALL=C sort -u; }
todas_las_ayudas=$ayuda
for s in "${subcomandos[@]}"; do
    todas_las_ayudas+=$'\n'$("$directo" "$s" --help)
done

# The man page.
if command -v man > /dev/null; then
    export MANPATH=$prefijo/share/man MANWIDTH=80
    [[ $(man -w directo) == "$pagina" ]] || falla "man -w directo with MANPATH"
    texto=$(man --warnings directo 2> "$temporal/avisos")
    [[ ! -s $temporal/avisos ]] || falla "man warns: $(cat "$temporal/avisos")"
    [[ $(man --warnings -l "$pagina" 2>&1) == "$texto" ]] || falla "man -l of the installed page"
    for s in "${subcomandos[@]}"; do
        grep -q "^       directo $s " <<< "$texto" || falla "the page's synopsis has no directo $s"
        grep -qx "   $s" <<< "$texto" || falla "the page has no section for $s"
        for o in $(opciones_de "$s"); do
            grep -q -- "$o" <<< "$texto" || falla "the page does not name $o of $s"
        done
    done
    # Each word of the help with a letter past ASCII is on the page as it is.
    while read -r palabra; do
        grep -qF -- "$palabra" <<< "$texto" || falla "the page does not show $palabra"
    done < <(grep -oE '[[:alpha:]]+' <<< "$todas_las_ayudas" | LC_ALL=C grep '[^ -~]' | sort -u)
else
    sin man
fi
if command -v groff > /dev/null; then
    avisos=$(groff -ww -man -z -Tutf8 "$pagina" 2>&1)
    [[ -z $avisos ]] || falla "groff warns: $avisos"
else
    sin groff
fi

# The completion, as bash runs it: the function `complete -p` names, with
# COMP_WORDS and COMP_CWORD as bash sets them (a word after "=" stands
# apart). Prints the candidates, sorted.
completar() {
    (
        cd "$temporal/archivos"
        bash --norc --noprofile -c '
            source "$1"
            shift
            registrada=$(complete -p directo) || exit 1
            [[ $registrada =~ -F\ ([^ ]+) ]] || exit 1
            COMP_WORDS=("$@")
            COMP_CWORD=$(($# - 1))
            COMPREPLY=()
            "${BASH_REMATCH[1]}" directo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf "%s\n" "${COMPREPLY[@]}"
        ' completar "$completado" "$@" | sort
    )
}
mkdir -p "$temporal/archivos/carpeta"
touch "$temporal/archivos"/{cliente.toml,datos.dat,"con blanco.toml"}
esperado() { printf '%s\n' "$@" | sort; }
[[ $(completar directo '') == "$(esperado "${subcomandos[@]}")" ]] || falla "directo <TAB>: $(completar directo '')"
[[ $(completar directo li) == listar ]] || falla "directo li<TAB>"
formatos=$("$directo" listar --help | sed -n 's/^ *--formato \([^= ]*\).*/\1/p' | tr '|' '\n' | sort)
[[ $formatos == *csv* ]] || falla "listar --help shows no choices of --formato"
[[ $(completar directo listar x --formato '') == "$formatos" ]] ||
    falla "directo listar x --formato <TAB>: $(completar directo listar x --formato '')"
[[ $(completar directo listar x --formato =) == "$formatos" ]] || falla "directo listar x --formato=<TAB>"
[[ $(completar directo listar x --formato = j) == jsonl ]] || falla "directo listar x --formato=j<TAB>"
[[ $(completar directo exportar x --estado bo) == borrado ]] || falla "directo exportar x --estado bo<TAB>"
[[ -z $(completar directo crear x --cantidad '') ]] || falla "directo crear x --cantidad <TAB> offers something"
[[ $(completar directo listar x --esquema '') == "$(esperado carpeta cliente.toml 'con blanco.toml')" ]] ||
    falla "directo listar x --esquema <TAB>: $(completar directo listar x --esquema '')"
[[ $(completar directo info da) == datos.dat ]] || falla "directo info da<TAB>"
for s in "${subcomandos[@]}"; do
    opciones=$(opciones_de "$s")
    [[ $(completar directo "$s" x -- | grep -- "^--" | LC_ALL=C sort) == "$opciones" ]] || falla "directo $s x --<TAB>"
done
# Where bash-completion looks for it: under each folder of XDG_DATA_DIRS.
cargador=/usr/share/bash-completion/bash_completion
if [[ -f $cargador ]]; then
    XDG_DATA_DIRS=$prefijo/share bash --norc --noprofile -c \
        'source "$1" && __load_completion directo && complete -p directo' cargar "$cargador" > /dev/null ||
        falla "bash-completion does not find the installed completion"
else
    sin bash-completion
fi

# The library through pkg-config, as another program's build uses it.
if command -v pkg-config > /dev/null; then
    archivo_pc=$(find "$prefijo" -name directo.pc)
    [[ -n $archivo_pc ]] || falla "no directo.pc"
    export PKG_CONFIG_PATH=${archivo_pc%/*}
    # Its answer, less the blank pkgconf leaves at the end.
    pc() {
        local s
        s=$(pkg-config "$@")
        echo "${s%"${s##*[! ]}"}"
    }
    [[ $(pc --modversion directo) == "$("$directo" --version | cut -d' ' -f2)" ]] || falla "pkg-config version"
    [[ $(pc --cflags directo) == "-I$prefijo/include" ]] || falla "pkg-config --cflags: $(pc --cflags directo)"
    [[ $(pc --libs directo) == "-L${archivo_pc%/pkgconfig/directo.pc} -ldirecto" ]] || falla "pkg-config --libs: $(pc --libs directo)"
    # With the build's compiler and flags (a sanitizer's library needs its runtime).
    compilador=${CXX:-c++}
    if command -v "$compilador" > /dev/null; then
        # shellcheck disable=SC2046,SC2086 # the flags are words
        "$compilador" ${CXXFLAGS-} -std=c++20 -o "$temporal/ejemplo" "$fuente/ejemplo/main.cpp" \
            $(pkg-config --cflags --libs directo) ${LDFLAGS-}
        (cd "$temporal" && ./ejemplo) || falla "the program built through pkg-config"
    else
        sin "$compilador"
    fi
else
    sin pkg-config
fi

if ((saltado)); then
    exit 77
fi
echo "installed: ok"
