#!/usr/bin/python3 -I
"""The engine's structure readers beside gemmi's read_structure on the same
files, each file read in a process of its own so that the peak resident
memory is the reading's.

usage: structure_compare.py VELQUOR_BENCH

The files: pymol-data's 1tii repeated (chains copied, moved 120 Å apart)
to about 0.11, 0.57 and 1.14 million atoms, written by gemmi as mmCIF in
two layouts (aligned: fixed-width atom_site columns with audit_conform
5.350, read by the fixed-width path; tokenised: gemmi's own layout), and
a PDB file of the first 99,999 atoms. The engine's time is Google
Benchmark's mean of three reads; gemmi's the mean of three reads timed in
Python.
"""
import json
import os
import subprocess
import sys
import tempfile

import gemmi

HERE = os.path.dirname(os.path.abspath(__file__))
PEER = os.path.join(HERE, "..", "..", "..", "tests", "foundation", "molecules", "structurepeer.py")
SOURCE = "/usr/share/pymol/data/demo/1tii.pdb"
COPIES = (20, 100, 200)


def repeated(copies):
    structure = gemmi.read_structure(SOURCE)
    model = structure[0]
    originals = [chain.clone() for chain in model]
    for copy in range(1, copies):
        for chain in originals:
            moved = model.add_chain(chain)
            for residue in moved:
                for atom in residue:
                    atom.pos = gemmi.Position(atom.pos.x + 120.0 * (copy % 8), atom.pos.y + 120.0 * (copy // 8 % 8),
                                              atom.pos.z + 120.0 * (copy // 64))
    structure.setup_entities()
    return structure


def make_files(folder):
    files = []
    for copies in COPIES:
        pdb = os.path.join(folder, "1tii_x%d.pdb" % copies)
        structure = repeated(copies)
        structure.write_pdb(pdb)
        for style in ("aligned", "plain"):
            cif = os.path.join(folder, "1tii_x%d_%s.cif" % (copies, style))
            subprocess.run(["/usr/bin/python3", PEER, "mmcif", pdb, cif, style], check=True)
            files.append(cif)
        if copies == COPIES[0]:
            lines, atoms = [], 0
            with open(pdb) as source:
                for line in source:
                    if line.startswith(("ATOM", "HETATM")):
                        atoms += 1
                        if atoms > 99999:
                            continue
                    elif not line.startswith(("CRYST1", "END")):
                        continue
                    lines.append(line)
            cut = os.path.join(folder, "99999.pdb")
            with open(cut, "w") as out:
                out.writelines(lines)
            files.insert(0, cut)
    return files


def peak_and_output(command, environment=None):
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, capture_output=True, text=True,
                            env=environment, check=True)
    return int(result.stderr.strip().splitlines()[-1]), result.stdout


def engine(bench, path):
    environment = dict(os.environ, VELQUOR_STRUCTURE_FILE=path)
    peak, output = peak_and_output([bench, "--benchmark_filter=BM_StructureRead", "--benchmark_format=json"],
                                   environment)
    run = json.loads(output)["benchmarks"][0]
    return run["real_time"] / 1000.0, int(run["atoms"]), peak


GEMMI = """
import sys, time, gemmi
times = []
for _ in range(3):
    start = time.perf_counter()
    structure = gemmi.read_structure(sys.argv[1])
    times.append(time.perf_counter() - start)
print(sum(times) / 3, structure[0].count_atom_sites())
"""


def peer(path):
    peak, output = peak_and_output(["/usr/bin/python3", "-c", GEMMI, path])
    seconds, atoms = output.split()
    return float(seconds), int(atoms), peak


def main():
    bench = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        _, _, engine_base = engine(bench, SOURCE)
        _, _, peer_base = peer(SOURCE)
        print("resident memory of a 5,684-atom read: engine %d KB, gemmi %d KB (subtracted below)"
              % (engine_base, peer_base))
        print("%-24s %9s %9s %9s %7s %11s %11s" % ("file", "atoms", "engine s", "gemmi s", "ratio",
                                                    "engine MB", "gemmi MB"))
        for path in make_files(folder):
            seconds, atoms, peak = engine(bench, path)
            peer_seconds, peer_atoms, peer_peak = peer(path)
            if atoms != peer_atoms:
                print("%s: the engine read %d atoms, gemmi %d" % (os.path.basename(path), atoms, peer_atoms))
            print("%-24s %9d %9.3f %9.3f %7.2f %11.1f %11.1f" % (
                os.path.basename(path), atoms, seconds, peer_seconds, seconds / peer_seconds,
                (peak - engine_base) / 1024.0, (peer_peak - peer_base) / 1024.0))


if __name__ == "__main__":
    main()
