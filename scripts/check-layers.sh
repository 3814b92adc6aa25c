#!/usr/bin/env bash
# Holds every include to the layer table, cmake/layers.txt: a file includes
# headers of its own rank or below, never above; a core or headless layer
# includes Qt Core at most and no ui layer. A file belongs to the
# nearest folder of the table above it; a source in none is a finding too.
# Tests, benchmarks and tools are exempt. Exits 1 with the findings on stderr.
#   bash scripts/check-layers.sh           checks the checkout it lives in
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank kind
last=0
while read -r folder r k _; do
    [[ -z $folder || $folder == \#* ]] && continue
    if [[ ! $r =~ ^[0-9]+$ || ! $k =~ ^(core|headless|ui)$ || $r -lt $last ]]; then
        echo "cmake/layers.txt: bad row (rank, kind or order): $folder $r $k" >&2
        exit 2
    fi
    rank[$folder]=$r
    kind[$folder]=$k
    last=$r
done < cmake/layers.txt

# layer := the table's nearest folder above path $1, or "".
layer_of() {
    local p=$1
    layer=""
    while [[ $p == */* ]]; do
        p=${p%/*}
        if [[ -n ${rank[$p]+x} ]]; then
            layer=$p
            return
        fi
    done
}

# module := the Qt module whose header $1 is (QtCore, QtWidgets...), or "".
qt_headers=""
declare -A qt_module_of
qt_module() {
    local h=$1
    module=""
    if [[ $h =~ ^(Qt[A-Za-z]+)/ ]]; then
        module=${BASH_REMATCH[1]}
        return
    fi
    [[ $h =~ ^Q[A-Za-z0-9]*$ || $h =~ ^q[a-z0-9_]*\.h$ ]] || return 0
    if [[ -z ${qt_module_of[$h]+x} ]]; then
        if [[ -z $qt_headers ]]; then
            qt_headers=$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null) || true
            if [[ ! -d $qt_headers ]]; then
                echo "check-layers: Qt's headers not found (qtpaths6, package qt6-base-dev)" >&2
                exit 2
            fi
        fi
        local found=("$qt_headers"/Qt*/"$h")
        qt_module_of[$h]=""
        if [[ -e ${found[0]} ]]; then
            local dir=${found[0]%/*}
            qt_module_of[$h]=${dir##*/}
        fi
    fi
    module=${qt_module_of[$h]}
}

include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<])([^">]+)[">]'
faults=0
fault() {
    echo "$1" >&2
    faults=$((faults + 1))
}

mapfile -t files < <(find . -path ./.git -prune -o -path './build*' -prune -o -path ./tests -prune \
                          -o -path ./bench -prune -o -path ./tools -prune \
                          -o -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print |
                     sed 's|^\./||' | sort)
for file in "${files[@]}"; do
    layer_of "$file"
    [[ -z $layer ]] && fault "$file: in no layer of cmake/layers.txt"
done

while IFS=: read -r file line text; do
    [[ $text =~ $include_re ]] || continue
    header=${BASH_REMATCH[2]}
    quoted=${BASH_REMATCH[1]}
    layer_of "$file"
    own=$layer
    [[ -z $own ]] && continue
    where="$file:$line: includes $header"
    if [[ $quoted == '"' || $header == */* ]] && [[ -e $header ]]; then
        layer_of "$header"
        target=$layer
        if [[ -z $target ]]; then
            fault "$where, which is in no layer"
        elif ((rank[$target] > rank[$own])); then
            fault "$where: $target (rank ${rank[$target]}) is above $own (rank ${rank[$own]})"
        elif [[ ${kind[$own]} != ui && ${kind[$target]} == ui ]]; then
            fault "$where: $target is a ui layer, $own is ${kind[$own]}"
        fi
        continue
    fi
    [[ ${kind[$own]} == ui ]] && continue
    qt_module "$header"
    [[ -z $module ]] && continue
    if [[ $module != QtCore ]]; then
        fault "$where from $module: $own is ${kind[$own]} (Qt Core at most)"
    fi
done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include' "${files[@]}" /dev/null || true)

if ((faults > 0)); then
    echo "check-layers: $faults finding(s) against the layer table (cmake/layers.txt)" >&2
    exit 1
fi
echo "check-layers: every include keeps to the layer table"
