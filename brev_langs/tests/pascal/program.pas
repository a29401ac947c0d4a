program Demo;
var
  N: integer;

function Fact(N: integer): integer;
begin
  if N <= 1 then
    Fact := 1
  else
    Fact := N * Fact(N - 1)
end;

begin
  N := 12345;
  WriteLn(Fact(5), 'unterminated
  { open comment
end.
