-- A bounded stack
with Ada.Text_IO; use Ada.Text_IO;

package body Stacks is

   procedure Push (S : in out Stack;
                   X : Integer) is
   begin
      if S.Top = Max then
         raise Overflow;
      elsif S.Top < 0 then
         null;
      else
         S.Top := S.Top + 1;
      end if;
      S.Items (S.Top) := X;
   end Push;

   function "+" (L, R : Stack) return Stack is
      Result : Stack := L;
   begin
      for I in 1 .. R.Top loop
         Push (Result, R.Items (I));
      end loop;
      return Result;
   exception
      when Overflow =>
         Put_Line ("full");
         return L;
   end "+";

   procedure Forward_Only;

   procedure Renamed is new Generic_Proc (Integer);

   task body Worker is
   begin
      select
         accept Start do
            null;
         end Start;
      or
         terminate;
      end select;
   end Worker;

   type Point is record
      X, Y : Float := 1.5E+3;
   end record;
   C : Character := 'a';
   S : String := "unterminated
end Stacks;
