#!/usr/bin/env python3
"""kestrun's own instructions per device in a callgrind profile of one
kestrun_inventory_bench size (one child process, callgrind.out.<pid>):
the wrapper's whole life (construction, run, destruction) minus what the
stand-in libraries cost behind their entries and the loader's dlopen and
dlclose (which run the stand-ins' own set-up and tear-down).

  valgrind --tool=callgrind --callgrind-out-file=cg.%p build/tests/kestrun_inventory_bench
  tests/bench/own_instructions.py cg.<pid of the largest size> 12288

The split by library (kestrun, libstdc++, libc) needs a profile that counted
only kestrun's own instructions: collection toggles on at the wrapper's
entries and off again inside the stand-ins' entries and the loader.

  valgrind --tool=callgrind --callgrind-out-file=cg.%p \
      --toggle-collect='FWKWrapper::FWKWrapper()' --toggle-collect='FWKWrapper::runFwk(*' \
      --toggle-collect='FWKWrapper::~FWKWrapper()' --toggle-collect='ProcessLibCommand*' \
      --toggle-collect='dlopen*' --toggle-collect='dlclose*' \
      build/tests/kestrun_inventory_bench 256
  tests/bench/own_instructions.py --split cg.<pid> 12288
"""
import re
import subprocess
import sys


def inclusive(profile):
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", "--auto=no", profile],
                          check=True, capture_output=True, text=True).stdout
    text = text.split("-- Auto-annotated source", 1)[0]
    costs = {}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+) \([^)]*\)\s+(\S.*?)(?: \[[^\]]*\])?$", line)
        if m:
            name = m.group(2)
            costs.setdefault(name, int(m.group(1).replace(",", "")))
    return costs


def total(costs, pattern, exclude_unknown_file=True):
    found = 0
    for name, cost in costs.items():
        if exclude_unknown_file and name.startswith("???:") and "dl" not in pattern:
            continue
        if re.search(pattern, name):
            found += cost
    return found


def loader_cost(costs, entry):
    """Inclusive cost of the loader's entry whatever the C library's naming:
    "???:dlclose" without debug symbols, "./dlfcn/./dlfcn/dlclose.c:
    dlclose@@GLIBC_2.34" with them, "__dlclose" in some releases. The
    outermost frame holds the nested ones, so the largest is the entry."""
    pattern = re.compile(r"^_{0,3}" + entry + r"(@@?GLIBC_[\d.]+)?$")
    return max((cost for name, cost in costs.items() if pattern.match(name.rsplit(":", 1)[-1])), default=0)


def split(profile, devices):
    """Exclusive costs of a toggled profile summed by the object they ran in."""
    text = subprocess.run(["callgrind_annotate", "--threshold=100", "--auto=no", profile],
                          check=True, capture_output=True, text=True).stdout
    text = text.split("-- Auto-annotated source", 1)[0]
    parts = {"kestrun": 0, "libstdc++": 0, "libc": 0}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+) \([^)]*\)\s+(\S.*)$", line)
        if not m or "PROGRAM TOTALS" in line:
            continue
        cost, name = int(m.group(1).replace(",", "")), m.group(2)
        obj = re.search(r"\[([^\]]*)\]$", name)
        obj = obj.group(1) if obj else ""
        if "libstdc++" in obj:
            parts["libstdc++"] += cost
        elif "libc.so" in obj or "ld-linux" in obj or name.startswith("./"):
            parts["libc"] += cost
        else:
            parts["kestrun"] += cost
    own = sum(parts.values())
    print(f"kestrun own       {own:15,d}  = {own / devices:,.0f} per device ({devices} devices)")
    for part, cost in parts.items():
        print(f"  {part:15} {cost:15,d}  = {cost / devices:,.0f} per device")


def main():
    if sys.argv[1] == "--split":
        split(sys.argv[2], int(sys.argv[3]))
        return
    profile, devices = sys.argv[1], int(sys.argv[2])
    costs = inclusive(profile)
    wrapper = sum(total(costs, p) for p in (r"FWKWrapper\.cpp:FWKWrapper::FWKWrapper\(\)$",
                                            r"FWKWrapper\.cpp:FWKWrapper::runFwk\(",
                                            r"FWKWrapper\.cpp:FWKWrapper::~FWKWrapper\(\)$"))
    standins = total(costs, r"Entry\.cpp:ProcessLibCommand(IR2?)?$")
    loader = loader_cost(costs, "dlopen") + loader_cost(costs, "dlclose")
    own = wrapper - standins - loader
    print(f"wrapper life      {wrapper:15,d}")
    print(f"stand-in entries  {standins:15,d}")
    print(f"dlopen/dlclose    {loader:15,d}")
    print(f"kestrun own       {own:15,d}  = {own / devices:,.0f} per device ({devices} devices)")


if __name__ == "__main__":
    main()
