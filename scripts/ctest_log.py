#!/usr/bin/env python3
"""Reads a ctest log (build/<tree>/Testing/Temporary/LastTest.log).

  ctest_log.py failures LOG     why each failed test failed: its failure lines,
                                or the end of its output. A CI page keeps only
                                the start and the end of a long run's output, so
                                this is printed after ctest's summary.
  ctest_log.py slowest LOG [N]  the N (15) tests that took longest, slowest first.
  ctest_log.py reruns LOG       the tests that passed only when run again, with
                                why their first run failed; exits 1 when such a
                                run holds a memory fault report (a sanitizer's or
                                the C library's heap checks), which a rerun must
                                never hide.
"""
import re
import sys

MAX_LINES_PER_TEST = 60
# A line that says what failed, and how many lines after it to keep.
TELLING = [
    (re.compile(r': Failure$'), 6),
    (re.compile(r'\[  FAILED  \]'), 0),
    (re.compile(r'ERROR: AddressSanitizer|runtime error:'), 8),
    (re.compile(r'^SUMMARY: '), 0),
    (re.compile(r'^Traceback|Error: |AssertionError'), 3),
    (re.compile(r'Timeout|Killed|Segmentation fault|Aborted'), 0),
]


def sections(log):
    """Yields (test name, output lines, time line, passed) for each run of a test."""
    name, lines, in_output, took = None, [], False, ''
    for line in log:
        line = line.rstrip('\n')
        started = re.match(r'^\d+/\d+ Testing: (.+)$', line)
        if started:
            name, lines, in_output = started.group(1), [], False
        elif name and line == 'Output:':
            in_output = True
        elif name and line == '<end of output>':
            in_output = False
        elif name and line.startswith('Test time'):
            took = line.split('=', 1)[-1].strip()
        elif name and line.startswith('Test Passed'):
            yield name, lines, took, True
            name = None
        elif name and line.startswith('Test Failed'):
            yield name, lines, took, False
            name = None
        elif in_output and not re.fullmatch(r'-{20,}', line):
            lines.append(line)


def digest(lines):
    kept, extra = [], 0
    for line in lines:
        if extra > 0:
            kept.append(line)
            extra -= 1
            continue
        for pattern, after in TELLING:
            if pattern.search(line):
                kept.append(line)
                extra = after
                break
        if len(kept) >= MAX_LINES_PER_TEST:
            kept.append('[…]')
            break
    return kept


MEMORY_FAULT = re.compile(r'ERROR: (Address|Leak|Thread)Sanitizer|runtime error:|double free or corruption'
                          r'|free\(\): invalid|malloc\(\): |malloc assertion failure|corrupted size vs')


def print_reruns(path):
    with open(path, encoding='utf-8', errors='replace') as log:
        failed_runs = {}
        rerun_passes = []
        for name, lines, took, passed in sections(log):
            if not passed:
                failed_runs.setdefault(name, lines)
            elif name in failed_runs:
                rerun_passes.append(name)
    hidden_faults = 0
    for name in rerun_passes:
        lines = failed_runs[name]
        fault = any(MEMORY_FAULT.search(line) for line in lines)
        hidden_faults += fault
        print(f'== {name} passed only when run again' + (' (its failed run had a memory fault)' if fault else ''))
        print('\n'.join(digest(lines) or lines[-8:]))
    return 1 if hidden_faults else 0


def last_runs(path):
    with open(path, encoding='utf-8', errors='replace') as log:
        last = {}
        for name, lines, took, passed in sections(log):
            last[name] = (lines, took, passed)
    return last


def print_failures(path):
    for name, (lines, took, passed) in last_runs(path).items():
        if passed:
            continue
        print(f'== why {name} failed ({took})')
        # Without a telling line (a timeout, a crash without a report): the end of its output.
        print('\n'.join(digest(lines) or lines[-8:]))


def seconds(took):
    match = re.match(r'([0-9.]+)', took)
    return float(match.group(1)) if match else 0.0


def print_slowest(path, count):
    runs = sorted(((seconds(took), name) for name, (_, took, _) in last_runs(path).items()), reverse=True)
    for took, name in runs[:count]:
        print(f'{took:8.1f} s  {name}')


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == 'failures':
        print_failures(sys.argv[2])
    elif len(sys.argv) >= 3 and sys.argv[1] == 'reruns':
        sys.exit(print_reruns(sys.argv[2]))
    elif len(sys.argv) >= 3 and sys.argv[1] == 'slowest':
        print_slowest(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 15)
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
