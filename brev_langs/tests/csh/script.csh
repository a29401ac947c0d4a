#!/bin/csh -f
# comment
set x = 5
setenv PATH /usr/bin:${PATH}
if ($x > 3) then
  echo "big $x"
else
  echo 'small'
endif
foreach f (*.c /tmp/*.h)
  echo $f
end
switch ($x)
  case 1:
    echo one
    breaksw
  default:
    echo other
    breaksw
endsw
cat << EOF
body $x
 EOF
EOF
loop:
  @ x = $x - 1
  echo: not a label \
    continued
while ($x > 0)
  @ x--
end
echo `date` ${?x} $#argv
