# The reader numbers the line of its error; only the wrapping is checked here.
s/line\([0-9]+\)/line(N)/
