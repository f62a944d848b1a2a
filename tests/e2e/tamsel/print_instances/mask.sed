# The interpolants here are checked by z3 in the answer checker; this case
# checks the instance lines around them.
s/^Interpolant: .*/Interpolant: <I>/
