#!/bin/bash
# every word the module knows in command position, and near misses
bg %1; bind -x; break 2; builtin cd; cd /tmp; command ls; continue
dirs -v; echo hi; enable -n kill; eval "$x"; exec 3>&1; exit 0
fc -l; fg %1; getopts ab: opt; hash -r; help cd; history 5; jobs -l
kill -9 $pid; let x=1; logout; popd; pushd /; pwd; read -r line
readonly a=1; return 1; set -e; shift 2; source ~/.rc; suspend; test -f x
times; trap 'rm f' EXIT; type ls; ulimit -n; umask 022; unalias ll
unset x; wait $pid
alias ll='ls -l'; declare -a arr=(1 2); export PATH=/bin; local v; typeset t=1
if true; then :; elif false; then :; else :; fi
while false; do :; done; until true; do :; done
for i in a b; do echo $i; done; select s in a b; do break; done
case $x in a) echo a;; esac
function named { :; }
kill () { :; }
until () { :; }
local () { :; }
iff x; doner; echo2 a; e b; readonlyx c; functions d; Echo e; fi2
