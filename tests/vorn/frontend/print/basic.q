// names, numbers, lists and the shape of every case
& [(<= x 3) p];
| [];
& [];
= f() +[];
-> a b;
~ (= x -5);
<= * - 1 y * 2 'a b';
= $$$0 _x;
'9lives';
= g(x 1) h[];
| [true false ''];
<= +[x * 3 y -2] 0
