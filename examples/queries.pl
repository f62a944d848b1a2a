% A short session with tamsel: run it as  tamsel < examples/queries.pl
% Each query is a term ended by a full stop.

% Satisfiability of one constraint list ("sat" or "unsat").
sat([x =< 0, y >= x + 1]).
unsat([x < y, y < z, z < x]).

% Uninterpreted functions: f(x) and f(y) must agree once x = y.
unsat([f(x) = 1, f(y) = 2, x = y]).

% Interpolants between A and B, over the symbols they share.
interpolate([x =< 0], [x >= 1]).
interpolate([a = s, f(a) = 1], [b = s, f(b) = 2]).
interpolate([x = 1, y = 2], [x + y = 4]).

% A and B consistent together: no interpolant exists.
interpolate([x =< 0], [x >= 0]).

% The interpolant as a token tree as well, one token per line.
print_interpolant_ast.
interpolate([x < y, y < z], [z < x]).
no_print_interpolant_ast.

% Counters and stopwatches, then the end of the session.
exit.
