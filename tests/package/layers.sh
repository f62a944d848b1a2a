#!/usr/bin/env bash
# layers.sh CXX SANITIZER_FLAGS LIB...
#
# The libraries, listed from the bottom up, form layers: each one links with
# only the libraries below it (and GMP), taken in one pass from the top down,
# so no library refers to one above it and no two refer to each other.  Every
# object of the library is linked (whole archive), not only those a program
# happens to pull in.
set -u
cxx=$1
san_flags=$2
shift 2
libs=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo 'int main() { return 0; }' > "$work/empty.cpp"
"$cxx" -c "$work/empty.cpp" -o "$work/empty.o" || exit 1
status=0
for ((i = 0; i < ${#libs[@]}; i++)); do
  below=()
  for ((j = i - 1; j >= 0; j--)); do below+=("${libs[j]}"); done
  if ! out=$("$cxx" $san_flags "$work/empty.o" -Wl,--whole-archive "${libs[i]}" -Wl,--no-whole-archive \
             "${below[@]}" -lgmpxx -lgmp -o "$work/a.out" 2>&1); then
    echo "FAILED: $(basename "${libs[i]}") does not link with the libraries below it:"
    echo "$out" | grep -E 'undefined reference' | sort -u | head -n 20
    status=1
  fi
done
exit $status
