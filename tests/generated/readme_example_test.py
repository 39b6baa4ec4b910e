"""The README's Python example runs as written on a stack written here.

usage: readme_example_test.py README.md
"""
import contextlib
import io
import os
import re
import sys
import tempfile
import unittest

import numpy as np
import tifffile

README = None


class ReadmeExampleTest(unittest.TestCase):
    def test_the_python_example_describes_the_stack(self):
        with open(README, encoding="utf-8") as readme:
            blocks = re.findall(r"```python\n(.*?)```", readme.read(), re.S)
        self.assertEqual(len(blocks), 1)
        self.assertEqual(len(blocks[0].strip().splitlines()), 3)
        with tempfile.TemporaryDirectory() as folder:
            tifffile.imwrite(os.path.join(folder, "stack.tif"), np.zeros((3, 4, 5), np.uint8),
                             photometric="minisblack")
            output = io.StringIO()
            cwd = os.getcwd()
            os.chdir(folder)
            try:
                with contextlib.redirect_stdout(output):
                    exec(blocks[0], {})
            finally:
                os.chdir(cwd)
        self.assertEqual(output.getvalue(), "frame 0, planes 0-2: stack.tif\n\n")


if __name__ == "__main__":
    README = sys.argv[1]
    unittest.main(argv=sys.argv[:1])
