#!/bin/sh
# check-program.sh PROGRAM KIND OBJDUMP
# Static checks of a built Windows program that cannot run on this machine: its file type, and
# that it imports nothing but DLLs every Windows has (no MinGW runtime beside the program).
#   KIND: "gui" or "console"
set -eu
program=$1 kind=$2 objdump=$3

case $kind in
  gui) expected="PE32 executable (GUI) Intel 80386" ;;
  console) expected="PE32 executable (console) Intel 80386" ;;
  *) echo "unknown kind $kind"; exit 2 ;;
esac
description=$(file -b "$program")
echo "$program: $description"
case $description in
  "$expected"*) ;;
  *) echo "FAIL: expected $expected"; exit 1 ;;
esac

system_dlls="ADVAPI32.dll COMCTL32.dll COMDLG32.dll GDI32.dll KERNEL32.dll MSIMG32.dll msvcrt.dll
BCRYPT.dll SETUPAPI.dll SHELL32.dll SHLWAPI.dll USER32.dll WININET.dll ole32.dll OLEAUT32.dll VERSION.dll
api-ms-win-crt-runtime-l1-1-0.dll"
status=0
for dll in $("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
  found=0
  for allowed in $system_dlls; do
    [ "$(echo "$dll" | tr A-Z a-z)" = "$(echo "$allowed" | tr A-Z a-z)" ] && found=1
  done
  if [ $found = 1 ]; then echo "imports $dll"; else echo "FAIL: imports $dll"; status=1; fi
done
exit $status
