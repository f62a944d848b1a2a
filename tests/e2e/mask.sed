# Timer figures vary from run to run; the lines that carry them are masked here.
