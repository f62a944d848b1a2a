# Timer figures vary from run to run; the lines that carry them are masked here.
# Statistics lines: name, blanks, seconds with three decimals, " s".
s/ +[0-9]+\.[0-9]{3} s$/ <time> s/
