/* Account example: classes, methods and a routine */
say 'Balance:' balance(100, 5)
signal on syntax name oops
exit 0

balance: procedure expose rate
  parse arg amount, years
  total = amount
  do i = 1 to years
    total = total * 1.05
  end
  if total > 1000 then
    say 'rich'
  else
    say 'not yet'
  return total

oops:
  say 'syntax error' /* outer /* inner */ still comment */ 'x'x
  select
    when rc = 1 then say 'one'
    when rc = 2 then do
      say 'two'
    end
    otherwise
      nop
  end
  call show 'a',,
    'b'
  exit 1

::class Account public subclass Object
::method init
  expose balance
  use arg balance
::method 'deposit' guarded
  forward message('ADD')
::method "withdraw"
  raise syntax 40.1 additional 'x'
::routine show public
  numeric digits 20
  return
