#!/bin/sh
quote() {
    v=$1
    echo "'${v//\'/\'\\\'\'}'"
}

strip() {
    v=${1//\'/x}
    w=${1//\"/y}
    echo "$v$w"
}

last_one() {
    echo done
}

trim() {
    echo "${1%\}}" "${2#\$}"
}

after_trim() {
    :
}
