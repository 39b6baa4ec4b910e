"""resources/Textures/skybox_0.pvr is what scripts/make-skybox writes.

usage: make_skybox_test.py SCRIPT SHIPPED_FILE
"""
import filecmp
import os
import subprocess
import sys
import tempfile


def main():
    script, shipped = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as output:
        written = os.path.join(output, "skybox_0.pvr")
        subprocess.run(["/usr/bin/python3", "-I", script, written], check=True, stdout=subprocess.DEVNULL)
        if not filecmp.cmp(written, shipped, shallow=False):
            print("%s differs from the script's output: run scripts/make-skybox" % shipped)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
