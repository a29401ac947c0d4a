% Family relations
:- module(family, [parent/2, ancestor/2]).
:- dynamic parent/2.

parent(tom, bob).
parent(bob, ann).

/* ancestor/2: the transitive closure
   /* nested */ of parent/2 */
ancestor(X, Y) :-
    parent(X, Y).
ancestor(X, Z) :-
    parent(X, Y),
    ancestor(Y, Z).

count_list([], 0).
count_list([_|T],
           N) :-
    count_list(T, N0),
    N is N0 + 1.

classify(N, Kind) :-
    (   N > 10
    ->  Kind = big
    ;   N =:= 0
    ->  Kind = zero
    ;   Kind = small
    ),
    format("~w is ~a~n", [N, Kind]),
    X = 'quoted atom', C = 0'a, F = 3.14,
    T =.. [f, X], \+ member(C, [F, T]).

grammar --> [hello], name.
