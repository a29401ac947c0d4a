(* Lists, (* nested *) and more *)
#load "str.cma"
let rec length l =
  match l with
    [] -> 0
  | _ :: rest -> 1 + length rest;;

let x' = 'a' and s = "a \"quoted\" \
   string" in
let t = (fun x ->
    [x; x]) in
(* open comment
   goes on *)
type 'a tree = Leaf | Node of 'a tree * 'a tree
let iff = if true then 1 else 2
%token INT
%%
