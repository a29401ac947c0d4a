#!/bin/sh
# a comment
x=1
echo "hello $x" 'single' `date`
foo() {
  local a=$1
  if [ -n "$a" ]; then
    echo yes
  else
    echo no
  fi
}
function bar
{
  for i in a b c; do
    echo $i done
  done
}
ls | while read x
do
  echo ${x#pre} $((x + 1)) $(( a + 1 ))
done
