#!/bin/sh
# Starts or stops the Wine server that the Windows program tests share.
#   wine.sh start|stop WINE WINESERVER PREFIX
# A persistent server, started once with its standard streams away from the
# test's pipes, keeps every program run short; the prefix is warmed once.
set -eu
action=$1 wine=$2 wineserver=$3
export WINEPREFIX=$4 WINEDEBUG=-all
case $action in
start)
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$wineserver" -p </dev/null >/dev/null 2>&1
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1
    ;;
stop)
    "$wineserver" -k </dev/null >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    ;;
esac
