#!/usr/bin/python3 -I
"""What Debian's structure libraries make of a structure file, for the
structure reader tests.

usage: structurepeer.py atoms FILE          one line per atom, by serial:
                                             serial|name|residue|chain|seq|x|y|z|element
       structurepeer.py conect FILE          distinct CONECT pairs "a b" (a < b)
       structurepeer.py hetbonds FILE DICT   per residue (file order) the number of
                                             DICT bonds whose two atoms it holds, per
                                             conformer (alternate location)
       structurepeer.py mmcif FILE OUT STYLE gemmi's mmCIF of FILE (see write_mmcif)
       structurepeer.py biopython-mmcif FILE OUT   Biopython's MMCIFIO file of FILE
       structurepeer.py summary FILE         counts and elements (see summary)
       structurepeer.py two-models FILE OUT  gemmi's mmCIF of FILE's model twice
       structurepeer.py biopython OUT        a small PDB file written by Biopython's
                                             PDBIO, then its atoms as for "atoms"
"""
import sys

import gemmi


def atom_lines(structure):
    rows = []
    for model in structure:
        for chain in model:
            for residue in chain:
                for atom in residue:
                    rows.append((atom.serial, atom.name, residue.name, chain.name,
                                 residue.seqid.num, atom.pos.x, atom.pos.y, atom.pos.z,
                                 atom.element.name.upper()))
    rows.sort(key=lambda row: row[0])
    return ["%d|%s|%s|%s|%d|%r|%r|%r|%s" % row for row in rows]


def read_leniently(path):
    """gemmi's structure of `path`; of its lines cut to 72 columns when gemmi
    refuses columns 73-80 (an ID code and line numbers in old files)."""
    try:
        return gemmi.read_structure(path)
    except RuntimeError:
        with open(path) as f:
            return gemmi.read_pdb_string("".join(line[:72].rstrip("\n") + "\n" for line in f))


def summary(structure):
    """Counts of atoms, residues (over every model), chains (of the first
    model) and models, then "serial element" per atom ("" for unknown)."""
    atoms = [(atom.serial, atom.element.name.upper()) for model in structure for chain in model
             for residue in chain for atom in residue]
    lines = ["atoms %d" % len(atoms),
             "residues %d" % sum(len(chain) for model in structure for chain in model),
             "chains %d" % len({chain.name for chain in structure[0]}),
             "models %d" % len(structure)]
    return lines + ["%d %s" % (serial, "" if element == "X" else element) for serial, element in atoms]


def two_models(path, output):
    """gemmi's mmCIF of `path` with its model twice (numbered 1 and 2)."""
    structure = gemmi.read_structure(path)
    second = gemmi.Model("2")
    for chain in structure[0]:
        second.add_chain(chain)
    structure.add_model(second)
    structure.setup_entities()
    structure.make_mmcif_document().write_file(output, gemmi.cif.Style.Pdbx)


def conect_pairs(path):
    pairs = set()
    with open(path) as f:
        for line in f:
            if not line.startswith("CONECT"):
                continue
            first = int(line[6:11])
            for start in (11, 16, 21, 26):
                field = line[start:start + 5]
                if len(field) == 5 and field.strip():
                    second = int(field)
                    pairs.add((min(first, second), max(first, second)))
    return ["%d %d" % pair for pair in sorted(pairs)]


def het_bonds(path, dictionary):
    bonds = {}
    for block in gemmi.cif.read_file(dictionary):
        table = block.find("_chem_comp_bond.", ["comp_id", "atom_id_1", "atom_id_2"])
        for row in table:
            names = [gemmi.cif.as_string(row[i]) for i in range(3)]
            bonds.setdefault(names[0], []).append((names[1], names[2]))
    counts = []
    for model in gemmi.read_structure(path):
        for chain in model:
            for residue in chain:
                # Per atom name its alternate locations ("\0" for none).
                held = {}
                for atom in residue:
                    locations = held.setdefault(atom.name, [])
                    if atom.altloc not in locations:
                        locations.append(atom.altloc)
                listed = bonds.get(residue.name, [])
                # A bond per pair of atoms of one conformer, or of a
                # conformer and an atom without a location.
                count = sum(1 for a, b in listed if a in held and b in held
                            for first in held[a] for second in held[b]
                            if first == second or "\0" in (first, second))
                counts.append("%s %d %d" % (chain.name, residue.seqid.num, count))
    return counts


def aligned_loop(tags, rows):
    """The atom_site loop with every column padded to its widest value."""
    widths = [max(len(row[i]) for row in rows) for i in range(len(tags))]
    lines = ["loop_"] + ["_atom_site." + tag for tag in tags]
    for row in rows:
        lines.append(" ".join(value.ljust(width) for value, width in zip(row, widths)))
    return "\n".join(lines)


def write_mmcif(path, output, style):
    """gemmi's mmCIF of `path` (struct_conn before atom_site) with the
    auth_comp_id column added; "aligned": atom_site padded to fixed widths
    and audit_conform (mmcif_pdbx.dic 5.350) first, "aligned4": the same
    with version 4.0, "pdbx": gemmi's own layout with that audit_conform,
    "plain": gemmi's layout alone; "gemmi": gemmi's file as it writes it,
    without auth_comp_id."""
    structure = gemmi.read_structure(path)
    structure.setup_entities()
    document = structure.make_mmcif_document()
    if style == "gemmi":
        document.write_file(output, gemmi.cif.Style.Pdbx)
        return
    block = document.sole_block()
    table = block.find_mmcif_category("_atom_site.")
    tags = [tag[len("_atom_site."):] for tag in table.tags] + ["auth_comp_id"]
    comp = tags.index("label_comp_id")
    rows = [[row[i] for i in range(len(tags) - 1)] for row in table]
    for row in rows:
        row.append(row[comp])
    text = document.as_string(gemmi.cif.Style.Pdbx)
    start = text.index("loop_\n_atom_site.")
    end = text.index("\n#", start)
    if style.startswith("aligned"):
        loop = aligned_loop(tags, rows)
    else:
        loop = "\n".join(["loop_"] + ["_atom_site." + tag for tag in tags] +
                         [" ".join(row) for row in rows])
    text = text[:start] + loop + text[end:]
    if style != "plain":
        version = "4.0" if style == "aligned4" else "5.350"
        first_line = text.index("\n") + 1
        text = (text[:first_line] + "#\n_audit_conform.dict_name mmcif_pdbx.dic\n"
                "_audit_conform.dict_version " + version + "\n" + text[first_line:])
    with open(output, "w") as f:
        f.write(text)


def biopython(output):
    from Bio.PDB import PDBIO, PDBParser, StructureBuilder
    builder = StructureBuilder.StructureBuilder()
    builder.init_structure("s")
    builder.init_model(0)
    serial = 0
    for chain, residues in (("A", ("ALA", "GLY")), ("B", ("SER",))):
        builder.init_chain(chain)
        builder.init_seg("    ")
        for number, name in enumerate(residues, start=1):
            builder.init_residue(name, " ", number, " ")
            for atom, element in (("N", "N"), ("CA", "C"), ("C", "C"), ("O", "O")):
                serial += 1
                builder.init_atom(atom, (1.25 * serial, -0.5 * number, 3.125), 1.0, 20.0, " ",
                                  " %-3s" % atom, serial, element)
    io = PDBIO()
    io.set_structure(builder.get_structure())
    io.save(output)
    parsed = PDBParser(QUIET=True).get_structure("s", output)
    rows = []
    for atom in parsed.get_atoms():
        residue = atom.get_parent()
        x, y, z = atom.get_coord()
        rows.append((atom.get_serial_number(), atom.get_name(), residue.get_resname(),
                     residue.get_parent().id, residue.id[1], float(x), float(y), float(z),
                     atom.element.upper()))
    rows.sort(key=lambda row: row[0])
    return ["%d|%s|%s|%s|%d|%r|%r|%r|%s" % row for row in rows]


def main():
    command = sys.argv[1]
    if command == "atoms":
        lines = atom_lines(gemmi.read_structure(sys.argv[2]))
    elif command == "conect":
        lines = conect_pairs(sys.argv[2])
    elif command == "hetbonds":
        lines = het_bonds(sys.argv[2], sys.argv[3])
    elif command == "biopython-mmcif":
        from Bio.PDB import MMCIFIO, PDBParser
        writer = MMCIFIO()
        writer.set_structure(PDBParser(QUIET=True).get_structure("s", sys.argv[2]))
        writer.save(sys.argv[3])
        lines = []
    elif command == "summary":
        lines = summary(read_leniently(sys.argv[2]))
    elif command == "two-models":
        two_models(sys.argv[2], sys.argv[3])
        lines = []
    elif command == "mmcif":
        write_mmcif(sys.argv[2], sys.argv[3], sys.argv[4])
        lines = []
    else:
        lines = biopython(sys.argv[2])
    print("\n".join(lines))


if __name__ == "__main__":
    main()
