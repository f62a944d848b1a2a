#!/usr/bin/env python3
"""tamsel under address-space caps (ulimit -v): never an abort.

Usage: tamsel_memory_caps.py TAMSEL

Runs a few queries under caps rising in steps of 100 KB, from just below the
smallest cap under which the program gets loaded (found by bisection) to a
few steps past the first that answers everything.
Each run must end in one of three ways:
  - the program cannot even be loaded (the system's loader says so);
  - a failed start: status 1, nothing on standard output and
    "! Could not start: Cannot allocate memory" on standard error;
  - status 0 with the answers of a run without a cap, where one query's
    lines may be cut short by a memory answer.
At least one run must give a memory answer, or the caps missed the window
in which a query runs out of memory.
"""
import re
import resource
import subprocess
import sys

QUERIES = (
    "interpolate([a = s, f(f(f(f(f(f(f(f(a)))))))) = 1], [b = s, f(f(f(f(f(f(f(f(b)))))))) = 2]).\n"
    "unsat([x<0,x>0]).\n"
    "exit.\n"
)
MEMORY_ANSWERS = {
    "resource_error(memory)",
    "unknown_exception resource_error(memory)",
    "error(resource_error(memory))",
}
STEP_KB = 100
LAST_KB = 1 << 20
FULL_RUNS_PAST = 5  # full answers in a row that end the sweep


def run(binary, cap_kb):
    def limit():
        if cap_kb:
            resource.setrlimit(resource.RLIMIT_AS, (cap_kb * 1024, cap_kb * 1024))

    p = subprocess.run([binary], input=QUERIES.encode(), capture_output=True, preexec_fn=limit, timeout=60)
    return p.returncode, p.stdout.decode(errors="replace"), p.stderr.decode(errors="replace")


def loader_failure(status, err):
    return status == 127 and ("error while loading shared libraries" in err or "cannot allocate TLS" in err)


def smallest_loading_cap(binary):
    low, high = 0, LAST_KB  # the program cannot be loaded under low, can under high
    while high - low > STEP_KB:
        mid = (low + high) // 2
        status, _, err = run(binary, mid)
        if loader_failure(status, err):
            low = mid
        else:
            high = mid
    return high


def lines(out):
    # Timer figures and the query count vary from run to run.
    out = re.sub(r"(Time on [^\t]*:\t)-?\d+( ms\.)", r"\1N\2", out)
    out = re.sub(r"(Number of [^\t]*:\t)\d+(\.)", r"\1N\2", out)
    return out.splitlines()


def cut_short(want, got):
    """got is want, or want with one stretch of lines ending in a memory answer."""
    if got == want:
        return True
    i = 0
    while i < len(want) and i < len(got) and want[i] == got[i]:
        i += 1
    if i == len(got) or got[i] not in MEMORY_ANSWERS:
        return False
    rest = got[i + 1:]
    return any(want[j:] == rest for j in range(i, len(want) + 1))


def main():
    binary = sys.argv[1]
    status, out, err = run(binary, 0)
    if status != 0 or err:
        print(f"the run without a cap failed: status {status}\n{out}{err}")
        return 1
    want = lines(out)
    faults, memory_answers, full_in_a_row, started = [], 0, 0, False
    first = max(STEP_KB, smallest_loading_cap(binary) - 2 * STEP_KB)
    for cap in range(first, LAST_KB, STEP_KB):
        status, out, err = run(binary, cap)
        got = lines(out)
        if status == 0 and not err and cut_short(want, got):
            started = True
            if got == want:
                full_in_a_row += 1
                if full_in_a_row == FULL_RUNS_PAST:
                    break
            else:
                memory_answers += 1
                full_in_a_row = 0
            continue
        full_in_a_row = 0
        if status == 1 and out == "" and err == "! Could not start: Cannot allocate memory\n":
            continue
        if loader_failure(status, err) and not started:
            continue
        faults.append(f"cap {cap} KB: status {status}\n--- stdout\n{out}--- stderr\n{err}")
    for f in faults:
        print(f)
    if not started:
        print("no cap let the program answer")
        return 1
    if memory_answers == 0:
        print("no cap gave a memory answer: the sweep missed the window")
        return 1
    print(f"{memory_answers} runs gave a memory answer; {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
