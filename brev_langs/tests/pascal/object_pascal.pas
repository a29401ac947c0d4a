program ObjectPascal;

// interface and implementation in a comment change nothing
type
  TShape = class;
  TShapeClass = class of TShape;
  EShape = class(Exception);
  TNotify = procedure(Sender: TObject) of object;

  IDrawable = interface
    procedure Draw;
  end;

  TShape = class(TInterfacedObject, IDrawable)
  private type
    TPoints = array of Integer;
  private
    class var Count: Integer;
    FPoints: TPoints;
  public
    class function Make: TShape;
    procedure Draw;
    property Points: TPoints read FPoints;
  end;

class function TShape.Make: TShape;
begin
  Result := TShape.Create;
end;

procedure TShape.Draw;
begin
  Module.Record := 1; // procedure Hidden;
end;

class destructor TPair<K, V>.Destroy;
begin
end;

begin
  TShape.Make.Draw;
end.
