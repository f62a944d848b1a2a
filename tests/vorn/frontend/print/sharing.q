// sharing labels: one counter for the whole run, right-hand parts built first
<-> a b;
& [#1 | [a b] @1];
-> #2 ~q @2;
& [#3 | [a b] (= ? @3 x y z) @3];
// a condition inside a term is not counted
& [(= ? #4 | [c d] x y z) @4];
& [(= ? #5 | [e f] 1 2 ? @5 3 4) @5 @5]
