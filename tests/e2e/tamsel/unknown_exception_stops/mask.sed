# The fresh variables in the exception term are numbered by the run.
s/_[0-9]+/_N/g
