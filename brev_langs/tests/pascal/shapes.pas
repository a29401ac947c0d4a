unit Shapes;

{$mode objfpc}
interface

type
  TShape = class
  private
    FWidth: Integer;
  public
    constructor Create(W: Integer);
    function Area: Integer; virtual;
    property Width: Integer read FWidth write FWidth;
  end;

procedure Report(S: TShape);

implementation

{ A brace comment
  over two lines }
constructor TShape.Create(W: Integer);
begin
  FWidth := W;
end;

function TShape.Area: Integer;
var
  I: Integer;
begin
  if FWidth > 0 then
    Result := FWidth * FWidth
  else
    Result := 0;
  for I := 1 to 3 do
  begin
    Result := Result + I;
  end;
end;

procedure Report(S: TShape);
const
  Tab = #9;
  Mask = $FF;
begin
  case S.Width of
    1: WriteLn('one');
  else
    WriteLn('many');
  end;
  try
    S.Area;
  except
    on E: Exception do
      WriteLn(E.Message);
  end;
  repeat
    Dec(X);
  until X = 0;
end;

procedure Later; forward;

(* a parenthesis
   comment *)
end.
