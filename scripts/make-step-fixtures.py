#!/usr/bin/python3
"""Writes the STEP fixtures of the mesh import tests into tests/foundation/meshset/fixtures/.

Written by gmsh's OpenCASCADE kernel (python3-gmsh):
  box.step        a 10 x 20 x 30 box at the origin
  sphere.step     a sphere of radius 50 (prints gmsh's area of its surface)
  bigsphere.step  a sphere of radius 2300, meshed into more than 21,845 triangles
  curves.step     a circle and a line, no surface
and by occt-draw (XDE documents):
  assembly.step   the 10 x 20 x 30 box placed at (10, 0, 0) in an assembly
  tworoots.step   two such boxes, (0, 0, 0) and (40, 0, 0), as two roots

Run by hand (see README's fixture section): /usr/bin/python3 scripts/make-step-fixtures.py
"""
import os
import shutil
import subprocess
import tempfile

import gmsh

TOP = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
OUT = os.path.join(TOP, "tests", "foundation", "meshset", "fixtures")

DRAW_SCRIPT = """pload MODELING XDE
box b 10 20 30
ttranslate b 10 0 0
XNewDoc D
XAddShape D b
WriteStep D {out}/assembly.step
box b1 10 20 30
box b2 40 0 0 10 20 30
XNewDoc E
XAddShape E b1
XAddShape E b2
WriteStep E {out}/tworoots.step
exit
"""


def gmsh_model(name, build):
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    gmsh.model.add(name)
    build(gmsh.model.occ)
    gmsh.model.occ.synchronize()
    result = [gmsh.model.occ.getMass(2, tag) for _, tag in gmsh.model.getEntities(2)]
    gmsh.write(os.path.join(OUT, name + ".step"))
    gmsh.finalize()
    return result


def curves(occ):
    occ.addCircle(0, 0, 0, 10)
    occ.addLine(occ.addPoint(0, 0, 0), occ.addPoint(5, 5, 5))


def main():
    gmsh_model("box", lambda occ: occ.addBox(0, 0, 0, 10, 20, 30))
    print("sphere.step surface area:", gmsh_model("sphere", lambda occ: occ.addSphere(0, 0, 0, 50)))
    gmsh_model("bigsphere", lambda occ: occ.addSphere(0, 0, 0, 2300))
    gmsh_model("curves", curves)
    with tempfile.NamedTemporaryFile("w", suffix=".tcl") as script:
        script.write(DRAW_SCRIPT.format(out=OUT))
        script.flush()
        # Found on PATH: occt-draw is in scripts/fixture-packages.txt, which CI
        # does not install, so the package check must not take it for CI's.
        subprocess.run([shutil.which("occt-draw"), "-b", "-f", script.name], check=True, stdout=subprocess.DEVNULL)


main()
