"""The scene models under resources/models are what scripts/make-scene-models writes.

usage: make_scene_models_test.py SCRIPT MODELS_FOLDER
"""
import filecmp
import os
import subprocess
import sys
import tempfile


def main():
    script, models = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as output:
        subprocess.run(["/usr/bin/python3", "-I", script, output], check=True, stdout=subprocess.DEVNULL)
        written = sorted(os.path.relpath(os.path.join(folder, name), output)
                         for folder, _, names in os.walk(output) for name in names)
        shipped = sorted(os.path.relpath(os.path.join(folder, name), models)
                         for folder, _, names in os.walk(models) for name in names)
        if written != shipped:
            print("the script writes %s, resources/models holds %s" % (written, shipped))
            return 1
        for name in written:
            if not filecmp.cmp(os.path.join(output, name), os.path.join(models, name), shallow=False):
                print("%s differs from the script's output: run scripts/make-scene-models" % name)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
