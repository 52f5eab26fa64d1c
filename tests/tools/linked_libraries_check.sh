#!/bin/sh
# Fails when a program loads a shared library it must do without:
#   linked_libraries_check.sh PROGRAM must-have|must-not LIBRARY [...]
# e.g. "must-not libQt6Widgets". ldd lists what the loader brings in.
program="$1"; shift
libraries="$(ldd "$program")" || { echo "ldd cannot read $program"; exit 1; }
status=0
while [ $# -ge 2 ]; do
    rule="$1"; library="$2"; shift 2
    if printf '%s\n' "$libraries" | grep -q "^[[:space:]]*$library[.-]"; then found=yes; else found=no; fi
    case "$rule:$found" in
    must-not:yes) echo "$program loads $library"; status=1 ;;
    must-have:no) echo "$program does not load $library"; status=1 ;;
    esac
done
[ $status -eq 0 ] && echo "$program: as expected"
exit $status
