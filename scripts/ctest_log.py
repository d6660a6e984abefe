#!/usr/bin/env python3
"""Reads a ctest log (build/<tree>/Testing/Temporary/LastTest.log).

  ctest_log.py failures LOG     why each failed test failed: its failure lines,
                                or the end of its output. A CI page keeps only
                                the start and the end of a long run's output, so
                                this is printed after ctest's summary.
  ctest_log.py slowest LOG [N]  the N (15) tests that took longest, slowest first.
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
    elif len(sys.argv) >= 3 and sys.argv[1] == 'slowest':
        print_slowest(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 15)
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
