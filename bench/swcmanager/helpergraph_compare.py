#!/usr/bin/python3 -I
"""The helper graph of assisted tracing, side by side with scipy in one run:
for n random points (about ten neighbours each), the engine's rebuild
(SWCManager.RecalculateHelperGraph) against scipy's
cKDTree.query_pairs(r, output_type="ndarray") followed by a
scipy.sparse.coo_matrix of the pairs (the same edge set, as a graph). Also
one A* query on the largest graph. Prints one line a measurement:
"NAME N SECONDS EDGES".

usage: PYTHONPATH=<build>/python helpergraph_compare.py [N ...]
       (default 10000 100000 1000000)
"""
import sys
import time

import numpy
from scipy.sparse import coo_matrix
from scipy.spatial import cKDTree

import pyvelquor

# Ten neighbours on average: 4/3 pi r^3 n / side^3 = 10.
NEIGHBOURS = 10.0


def points_and_radius(count, random):
    side = 1000.0
    radius = (NEIGHBOURS * side ** 3 / (count * 4.0 / 3.0 * numpy.pi)) ** (1.0 / 3.0)
    # The engine takes single-precision coordinates from hosts; scipy gets
    # the very same values.
    points = random.uniform(0.0, side, size=(count, 3)).astype(numpy.float32).astype(numpy.float64)
    return points, radius


def engine(points, radius):
    skeleton = pyvelquor.SWCManager(False)
    skeleton.SetHelperNodeCoordinates(pyvelquor.FloatList(points.astype(numpy.float32).ravel().tolist()))
    skeleton.SetHelperGraphRadius(radius)
    started = time.perf_counter()
    edges = skeleton.RecalculateHelperGraph()
    return skeleton, time.perf_counter() - started, edges


def scipy_graph(points, radius):
    started = time.perf_counter()
    pairs = cKDTree(points).query_pairs(radius, output_type="ndarray")
    graph = coo_matrix((numpy.ones(len(pairs)), (pairs[:, 0], pairs[:, 1])), shape=(len(points), len(points)))
    return time.perf_counter() - started, 2 * graph.nnz


def main():
    counts = [int(argument) for argument in sys.argv[1:]] or [10000, 100000, 1000000]
    random = numpy.random.default_rng(20261219)
    skeleton = None
    for count in counts:
        points, radius = points_and_radius(count, random)
        skeleton, seconds, edges = engine(points, radius)
        print("engine %d %.6f %d" % (count, seconds, edges), flush=True)
        seconds, edges = scipy_graph(points, radius)
        print("scipy %d %.6f %d" % (count, seconds, edges), flush=True)
    started = time.perf_counter()
    found = skeleton.ComputeShortestPathBetween(0, counts[-1] - 1, False)
    print("astar %d %.6f %d" % (counts[-1], time.perf_counter() - started, int(found)), flush=True)


if __name__ == "__main__":
    main()
