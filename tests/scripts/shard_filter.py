"""Prints the GoogleTest filter of one shard of a test binary.

usage: shard_filter.py SHARD_INDEX SHARD_COUNT COSTS < LISTING
       shard_filter.py --costs < LOG > COSTS

LISTING is what the binary prints for --gtest_list_tests (with the filter it
runs under already applied). Whole suites go to one shard each, so that a
suite's shared fixture (SetUpTestSuite: an application, a GL context, a
volume) is built once rather than once in every shard, as GoogleTest's own
sharding by test index does. Suites are dealt out longest first, each to the
shard with the least so far, by the seconds COSTS gives (lines "SUITE
SECONDS"; a suite it does not name counts its tests at the median seconds
per test of those it names). A suite longer than a shard's share is cut into
runs of its tests, in the order they are listed. Every shard computes the
same split from the same listing.

The second form writes COSTS from the log of a run (ctest's LastTest.log):
each suite's seconds and tests summed over the shards it ran in.

The filter names each test: a filter on the command line replaces the one
in the environment, and the listing has already applied that one.
"""
import heapq
import math
import re
import statistics
import sys


def read_listing(lines):
    """Suite name to its test names, in the listing's order."""
    suites = {}
    suite = None
    for line in lines:
        entry = line.split("#", 1)[0].rstrip()
        if not entry:
            continue
        if not entry.startswith(" "):
            suite = entry.rstrip(".")
            suites[suite] = []
        elif suite is not None:
            suites[suite].append(entry.strip())
    return {name: tests for name, tests in suites.items() if tests}


def read_costs(path):
    """Suite name to (seconds, the test count they were measured over)."""
    costs = {}
    with open(path) as table:
        for line in table:
            fields = line.split()
            if len(fields) == 3 and not line.startswith("#"):
                costs[fields[0]] = (float(fields[1]), int(fields[2]))
    return costs


def suite_seconds(suites, costs):
    """Seconds of each listed suite: measured ones scaled to the tests now
    listed, the others at the median seconds per test."""
    rates = [seconds / count for seconds, count in costs.values() if count > 0]
    default_rate = statistics.median(rates) if rates else 1.0
    seconds = {}
    for name, tests in suites.items():
        measured, count = costs.get(name, (None, 0))
        rate = measured / count if measured is not None and count > 0 else default_rate
        seconds[name] = rate * len(tests)
    return seconds


def pieces(suites, seconds, shard_count):
    """(seconds, filter patterns) of each piece: a whole suite, or a run of
    the tests of one longer than a shard's share."""
    share = sum(seconds.values()) / shard_count
    made = []
    for name, tests in suites.items():
        parts = min(len(tests), max(1, math.ceil(seconds[name] / share))) if share > 0 else 1
        size = -(-len(tests) // parts)
        for start in range(0, len(tests), size):
            run = tests[start:start + size]
            made.append((seconds[name] * len(run) / len(tests), [name + "." + test for test in run]))
    return made


def deal(made, shard_count):
    """The patterns of each shard: longest piece first, to the shard with the
    fewest seconds so far (ties to the lowest index)."""
    shards = [(0.0, index, []) for index in range(shard_count)]
    heapq.heapify(shards)
    for seconds, patterns in sorted(made, key=lambda piece: (-piece[0], piece[1])):
        total, index, held = heapq.heappop(shards)
        held.extend(patterns)
        heapq.heappush(shards, (total + seconds, index, held))
    return {index: held for _, index, held in shards}


SUITE_END = re.compile(r"^\[-+\] (\d+) tests? from (\S+) \((\d+) ms total\)")


def write_costs(log, out):
    """The COSTS table of a run's log, longest suite first."""
    totals = {}
    for line in log:
        match = SUITE_END.match(line)
        if match:
            seconds, count = totals.get(match[2], (0.0, 0))
            totals[match[2]] = (seconds + int(match[3]) / 1000, count + int(match[1]))
    out.write("# suite, seconds, tests: shard_filter.py --costs < LastTest.log\n")
    for name, (seconds, count) in sorted(totals.items(), key=lambda item: (-item[1][0], item[0])):
        out.write("%s %.2f %d\n" % (name, seconds, count))


def main():
    if sys.argv[1:] == ["--costs"]:
        write_costs(sys.stdin, sys.stdout)
        return
    index, count, costs = int(sys.argv[1]), int(sys.argv[2]), read_costs(sys.argv[3])
    suites = read_listing(sys.stdin)
    patterns = deal(pieces(suites, suite_seconds(suites, costs), count), count)[index]
    # A shard left without tests runs none: an empty filter would match
    # every test, so it names a test that does not exist.
    print(":".join(patterns or ["NoTestInThisShard.None"]))


if __name__ == "__main__":
    main()
