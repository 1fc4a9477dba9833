#!/usr/bin/env python3
"""Plants faults in a scratch copy of the tree, one at a time, and reports
which of them the test suite catches. A developer's tool: CI does not run it.

Each fault is one block in scripts/mutants/<folder>.txt:

    ## what the fault does
    file: src/snmp/snmp_load.cpp
    old:
    <the exact lines to replace; they must occur exactly once in the file>
    new:
    <the lines that replace them>

Usage: scripts/mutants.py [folder...] [--only TEXT] [--jobs N] [--scratch DIR]

A fault counts as caught when the tree still builds and at least one test
fails or times out, and fails again when the failed tests run once more on
their own; the report names those tests. A fault that does not build is
reported apart, since the suite never got to judge it.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LISTS = ROOT / "scripts" / "mutants"


def read_faults(path):
    faults, cur, field = [], None, None
    for line in path.read_text().splitlines(keepends=True):
        if line.startswith("## "):
            cur = {"name": line[3:].strip(), "file": None, "old": "", "new": ""}
            faults.append(cur)
            field = None
        elif cur is None:
            continue
        elif line.startswith("file:") and field is None:
            cur["file"] = line[5:].strip()
        elif line.rstrip("\n") in ("old:", "new:"):
            field = line.rstrip("\n")[:-1]
        elif field:
            cur[field] += line
    for f in faults:
        if not f["file"] or not f["old"]:
            sys.exit(f"{path.name}: fault '{f['name']}' lacks its file or old text")
    return faults


def run(cmd, cwd, timeout=None):
    try:
        return subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=timeout).returncode
    except subprocess.TimeoutExpired:
        return -1


def failed_tests(tree):
    path = tree / "build" / "Testing" / "Temporary" / "LastTestsFailed.log"
    try:
        return [line.split(":", 1)[-1].strip() for line in path.read_text().splitlines() if line.strip()]
    except OSError:
        return ["?"]


def prepare(scratch, jobs):
    scratch.mkdir(parents=True, exist_ok=True)
    tree = scratch / "tree"
    # The tree's own copy keeps the path ../shared/testdata valid when the
    # scratch folder sits beside the checkout; else TARNWICK_TESTDATA tells.
    # Files are compared by content and a copied one takes the time of the
    # copy: with the checkout's older times kept, ninja would take the objects
    # of an earlier run for the new text.
    subprocess.run(["rsync", "-rlpgoD", "--checksum", "--delete", "--exclude", "build/", "--exclude", ".git/",
                    f"{ROOT}/", f"{tree}/"], check=True)
    build = tree / "build"
    if run(["cmake", "-S", ".", "-B", "build", "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
           tree) != 0 or run(["ninja", "-j", str(jobs), "-C", "build"], tree) != 0:
        sys.exit("the unmutated scratch tree does not build")
    if run(["ctest", "--test-dir", "build", "-j", str(jobs), "--timeout", "120"], tree) != 0:
        sys.exit("the unmutated scratch tree fails its own tests: fix that first")
    return tree, build


def judge(tree, fault, jobs):
    target = tree / fault["file"]
    original = target.read_text()
    if original.count(fault["old"]) != 1:
        return "not planted (old text not found exactly once)"
    target.write_text(original.replace(fault["old"], fault["new"]))
    try:
        if run(["ninja", "-j", str(jobs), "-C", "build"], tree) != 0:
            return "does not build"
        rc = run(["ctest", "--test-dir", "build", "-j", str(jobs), "--timeout", "120"], tree,
                 timeout=900)
        if rc == 0:
            return "MISSED"
        # A test that failed on a busy machine for its own reasons would pass
        # off any fault as caught: the failed ones run again, alone, and the
        # fault counts only when one of them fails once more.
        failed = failed_tests(tree)
        rc = run(["ctest", "--test-dir", "build", "--rerun-failed", "--timeout", "120"], tree, timeout=900)
        if rc == 0:
            return "MISSED (failed only once: " + ", ".join(failed) + ")"
        return "caught by " + ", ".join(failed)
    finally:
        target.write_text(original)
        # The restored file must look changed to ninja, or the next fault
        # would be judged against this one's objects.
        os.utime(target)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folders", nargs="*")
    ap.add_argument("--only", help="only faults whose name contains this text")
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--scratch", default=str(ROOT.parent / f"{ROOT.name}-mutants"))
    args = ap.parse_args()
    if os.environ.get("TARNWICK_TESTDATA") is None:
        os.environ["TARNWICK_TESTDATA"] = str(ROOT.parent / "shared" / "testdata")
    lists = [LISTS / f"{d}.txt" for d in args.folders] or sorted(LISTS.glob("*.txt"))
    tree, _ = prepare(pathlib.Path(args.scratch), args.jobs)
    table = []
    for lst in lists:
        caught = planted = 0
        for fault in read_faults(lst):
            if args.only and args.only not in fault["name"]:
                continue
            verdict = judge(tree, fault, args.jobs)
            print(f"{lst.stem}: {verdict}: {fault['name']}", flush=True)
            if verdict.startswith(("caught", "MISSED")):
                planted += 1
                caught += verdict.startswith("caught")
        table.append((lst.stem, planted, caught))
    run(["ninja", "-j", str(args.jobs), "-C", "build"], tree)
    print("\nfolder     planted  caught")
    for name, planted, caught in table:
        print(f"{name:<10} {planted:>7}  {caught:>6}")


if __name__ == "__main__":
    main()
