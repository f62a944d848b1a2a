# Timer figures vary from run to run; the lines that carry them are masked here.
# Statistics lines: name, blanks, seconds with three decimals, " s".
s/ +[0-9]+\.[0-9]{3} s$/ <time> s/
# tamsel's exit report: "Time on <label>:<tab><milliseconds> ms."
s/^(Time on [^\t]*:\t)[0-9]+ ms\.$/\1<ms> ms./
