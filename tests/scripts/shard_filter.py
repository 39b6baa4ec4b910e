"""Prints the GoogleTest filter of one shard of a test binary.

usage: shard_filter.py SHARD_INDEX SHARD_COUNT COSTS < LISTING
       shard_filter.py --costs < LOG > COSTS

LISTING is what the binary prints for --gtest_list_tests (with the filter it
runs under already applied). Whole suites go to one shard each, so that a
suite's shared fixture (SetUpTestSuite: an application, a GL context, a
volume) is built once rather than once in every shard, as GoogleTest's own
sharding by test index does. Suites are dealt out longest first, each to the
shard with the least so far, by the seconds COSTS gives: lines "SUITE
SECONDS TESTS" for whole suites and "SUITE.TEST SECONDS 1" for the long
tests among them, which the rest of the suite's seconds leave out. A test
COSTS does not name counts the median seconds per test. A suite longer than
a shard's share is cut into runs of its tests, in the order they are
listed. Every shard computes the same split from the same listing.

The second form writes COSTS from the log of a run (ctest's LastTest.log):
each suite's seconds and tests summed over the shards it ran in, and the
tests of LONG_TEST seconds or more.

The filter names each test: a filter on the command line replaces the one
in the environment, and the listing has already applied that one.
"""
import heapq
import math
import re
import statistics
import sys

LONG_TEST = 5.0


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
    """Suite or test name to (seconds, the test count they were measured over)."""
    costs = {}
    with open(path) as table:
        for line in table:
            fields = line.split()
            if len(fields) == 3 and not line.startswith("#"):
                costs[fields[0]] = (float(fields[1]), int(fields[2]))
    return costs


def test_seconds(suites, costs):
    """Seconds of each listed test, suite to a list in the listing's order:
    a long test its own, the others their suite's rest shared out."""
    suite_costs = [cost for name, cost in costs.items() if "." not in name and cost[1] > 0]
    rates = [seconds / count for seconds, count in suite_costs]
    default_rate = statistics.median(rates) if rates else 1.0
    seconds = {}
    for name, tests in suites.items():
        long_tests = {test: costs[name + "." + test][0] for test in tests if name + "." + test in costs}
        measured, count = costs.get(name, (None, 0))
        rate = default_rate
        if measured is not None and count > len(long_tests):
            rate = max(0.0, measured - sum(long_tests.values())) / (count - len(long_tests))
        seconds[name] = [long_tests.get(test, rate) for test in tests]
    return seconds


def pieces(suites, seconds, shard_count):
    """(seconds, filter patterns) of each piece: a whole suite, or a run of
    the tests of one longer than a shard's share."""
    share = sum(sum(times) for times in seconds.values()) / shard_count
    made = []
    for name, tests in suites.items():
        total = sum(seconds[name])
        size = total / math.ceil(total / share) if share > 0 and total > share else math.inf
        run, run_seconds = [], 0.0
        for test, test_time in zip(tests, seconds[name]):
            if run and run_seconds + test_time > size * 1.0001:
                made.append((run_seconds, run))
                run, run_seconds = [], 0.0
            run.append(name + "." + test)
            run_seconds += test_time
        made.append((run_seconds, run))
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
TEST_END = re.compile(r"^\[       OK \] (\S+\.\S+) \((\d+) ms\)")


def write_costs(log, out):
    """The COSTS table of a run's log, longest first."""
    totals = {}
    for line in log:
        suite, test = SUITE_END.match(line), TEST_END.match(line)
        if suite:
            name, seconds, count = suite[2], int(suite[3]) / 1000, int(suite[1])
        elif test and int(test[2]) >= LONG_TEST * 1000:
            name, seconds, count = test[1], int(test[2]) / 1000, 1
        else:
            continue
        before = totals.get(name, (0.0, 0))
        totals[name] = (before[0] + seconds, before[1] + count)
    out.write("# suite or long test, seconds, tests: shard_filter.py --costs < LastTest.log\n")
    for name, (seconds, count) in sorted(totals.items(), key=lambda item: (-item[1][0], item[0])):
        out.write("%s %.2f %d\n" % (name, seconds, count))


def main():
    if sys.argv[1:] == ["--costs"]:
        write_costs(sys.stdin, sys.stdout)
        return
    index, count, costs = int(sys.argv[1]), int(sys.argv[2]), read_costs(sys.argv[3])
    suites = read_listing(sys.stdin)
    shards = deal(pieces(suites, test_seconds(suites, costs), count), count)
    # Every shard deals the same way: a test dealt twice or never would run
    # twice or not at all, and no shard would say so.
    dealt = sorted(pattern for held in shards.values() for pattern in held)
    if dealt != sorted(name + "." + test for name, tests in suites.items() for test in tests):
        sys.exit("shard_filter.py: the shards do not hold each listed test once")
    patterns = shards[index]
    # A shard left without tests runs none: an empty filter would match
    # every test, so it names a test that does not exist.
    print(":".join(patterns or ["NoTestInThisShard.None"]))


if __name__ == "__main__":
    main()
