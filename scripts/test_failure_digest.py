#!/usr/bin/env python3
"""Prints the failure lines of each test that failed in a ctest log.

A CI page keeps only the start and the end of a long run's output: this
digest, printed after ctest's summary, keeps why each test failed in the end.
Usage: test_failure_digest.py build/<tree>/Testing/Temporary/LastTest.log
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


def main():
    with open(sys.argv[1], encoding='utf-8', errors='replace') as log:
        last = {}
        for name, lines, took, passed in sections(log):
            last[name] = (lines, took, passed)
    for name, (lines, took, passed) in last.items():
        if passed:
            continue
        print(f'== why {name} failed (its last run, {took})')
        # Without a telling line (a timeout, a crash without a report): the end of its output.
        print('\n'.join(digest(lines) or lines[-8:]))


if __name__ == '__main__':
    main()
