"""The documentation a newcomer trusts: every command `velquor --help` prints
has its section in docs/commands.md with every option it prints, and the
README's walk-through runs as written, command by command, on small files
written here under the names the README uses.

usage: readme_commands_test.py VELQUOR SOURCE_DIR
Needs a display (Xvfb): the walk-through opens and renders a project.
"""
import os
import re
import shlex
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import tifffile

VELQUOR = None
SOURCE_DIR = None
# Each command of the walk-through gets this long: the opens and renders of
# a sanitised build on a loaded machine take most of it.
COMMAND_SECONDS = 600


def help_text():
    result = subprocess.run([VELQUOR, "--help"], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    return result.stdout


def help_commands(text):
    """{command: options} from the usage lines; `velquor [run]` is `run`."""
    commands = {}
    current = None
    for line in text.splitlines():
        usage = re.match(r"\s*(?:usage:)?\s+velquor (\[?\w+\]?)", line)
        if usage and ("usage:" in line or current is not None):
            current = usage.group(1).strip("[]")
            if current.startswith("-"):
                current = "run"
            commands.setdefault(current, set())
        if current is not None:
            commands[current].update(re.findall(r"(?<![\w-])--[a-z][a-z-]*", line))
    return commands


def readme_commands(readme):
    """The indented code lines of the README that start the program."""
    lines = []
    for line in readme.splitlines():
        if not line.startswith("    "):
            continue
        command = line.split("#", 1)[0].strip()
        if command.startswith("velquor ") or command.startswith("xvfb-run -a velquor "):
            lines.append(command)
    return lines


def write_fixtures(folder):
    """The files the walk-through names: a label stack, a folder of scans, a
    mesh in two formats and a skeleton."""
    labels = np.zeros((24, 32, 32), np.uint8)
    labels[4:12, 4:14, 4:14] = 1
    labels[12:20, 16:28, 16:28] = 2
    tifffile.imwrite(os.path.join(folder, "stack.tif"), labels, photometric="minisblack")
    os.mkdir(os.path.join(folder, "scans"))
    for index in range(3):
        plane = np.full((16, 16), 40 * (index + 1), np.uint8)
        tifffile.imwrite(os.path.join(folder, "scans", "scan_%03d.tif" % index), plane,
                         photometric="minisblack")
    with open(os.path.join(folder, "cell.obj"), "w") as obj:
        obj.write("v 0 0 0\nv 10 0 0\nv 0 10 0\nv 0 0 10\n"
                  "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n")
    write_triangle_glb(os.path.join(folder, "organelles.glb"))
    with open(os.path.join(folder, "neuron.swc"), "w") as swc:
        swc.write("# soma and one dendrite\n"
                  "1 1 16 16 12 3 -1\n2 3 16 20 12 1 1\n3 3 16 24 12 1 2\n")


def write_triangle_glb(path):
    """A binary glTF of one indexed triangle."""
    positions = struct.pack("<9f", 0, 0, 0, 8, 0, 0, 0, 8, 0)
    indices = struct.pack("<3H", 0, 1, 2) + b"\0\0"
    buffer = positions + indices
    document = ('{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],'
                '"nodes":[{"mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0},'
                '"indices":1}]}],"buffers":[{"byteLength":%d}],"bufferViews":['
                '{"buffer":0,"byteOffset":0,"byteLength":36},'
                '{"buffer":0,"byteOffset":36,"byteLength":6}],"accessors":['
                '{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",'
                '"min":[0,0,0],"max":[8,8,0]},'
                '{"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]}'
                % len(buffer)).encode()
    document += b" " * (-len(document) % 4)
    chunks = (struct.pack("<II", len(document), 0x4E4F534A) + document
              + struct.pack("<II", len(buffer), 0x004E4942) + buffer)
    with open(path, "wb") as glb:
        glb.write(struct.pack("<III", 0x46546C67, 2, 12 + len(chunks)) + chunks)


class CommandsDocumentTest(unittest.TestCase):
    def test_every_command_and_option_of_the_help_is_documented(self):
        with open(os.path.join(SOURCE_DIR, "docs", "commands.md"), encoding="utf-8") as doc:
            text = doc.read()
        sections = set(re.findall(r"^## (\w+)", text, re.M))
        commands = help_commands(help_text())
        self.assertIn("convert", commands)
        for command, options in sorted(commands.items()):
            with self.subTest(command=command):
                self.assertIn(command, sections, "docs/commands.md has no section for it")
                missing = sorted(option for option in options if option not in text)
                self.assertEqual(missing, [], "options the help prints and the document omits")


class ReadmeWalkThroughTest(unittest.TestCase):
    def test_the_readme_commands_run_as_written(self):
        with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as readme:
            commands = readme_commands(readme.read())
        self.assertGreater(len(commands), 8)
        with tempfile.TemporaryDirectory() as folder:
            write_fixtures(folder)
            for command in commands:
                with self.subTest(command=command):
                    # This test already runs under an X server of its own.
                    words = shlex.split(command.replace("xvfb-run -a ", "", 1))
                    result = subprocess.run([VELQUOR] + words[1:], cwd=folder, capture_output=True,
                                            text=True, timeout=COMMAND_SECONDS)
                    self.assertEqual(result.returncode, 0, result.stderr[-2000:])
            for written in ("out/stack/stack.vqg", "out/scans/scans.vqg", "view.png", "volume.png"):
                self.assertTrue(os.path.exists(os.path.join(folder, written)), written)
            self.assertTrue(os.path.exists(os.path.join(folder, "traced00000.swc")))


if __name__ == "__main__":
    VELQUOR, SOURCE_DIR = sys.argv[1], sys.argv[2]
    # What the commands write in a home (settings, cards, usage counts, the
    # colour-map folder) goes to one of the test's own, never the real one.
    with tempfile.TemporaryDirectory() as home:
        os.environ.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                          XDG_CONFIG_HOME=os.path.join(home, ".config"),
                          VELQUOR_PROGRAM_DATA=os.path.join(home, "programdata"))
        outcome = unittest.main(argv=sys.argv[:1], exit=False).result
    sys.exit(0 if outcome.wasSuccessful() else 1)
