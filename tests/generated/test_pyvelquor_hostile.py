"""What a script can do wrong through the Python module: every call either does
its job or refuses in its normal way (a Python error, false, a logged line),
never crashing the interpreter or storing something it was not given."""
import os
import sys
import tempfile
import unittest

import pyvelquor


class TextArgumentTest(unittest.TestCase):
    def test_none_for_text_is_refused_before_the_engine_reads_it(self):
        graph = pyvelquor.SWCGraph()
        calls = {
            "WildCmp": lambda: pyvelquor.WildCmp(None, "*"),
            "WildDigit": lambda: pyvelquor.WildDigit("1", None),
            "FilterAudio": lambda: pyvelquor.MP3Utils.FilterAudio("in.wav", None, "out.wav"),
            "ReadSWC": lambda: pyvelquor.SWCParser().ReadSWC(None, graph),
            "WriteToFile": lambda: pyvelquor.SWCGenerator().WriteToFile(None, graph),
            "Log": lambda: pyvelquor.Log(2, None),
            "HoldsVariable": lambda: pyvelquor.ConfigManager.HoldsVariable(None),
            "AudioPlayer.Open": lambda: pyvelquor.AudioPlayer().Open(None),
        }
        for name, call in calls.items():
            with self.subTest(name):
                with self.assertRaisesRegex(TypeError, "must be text, not None"):
                    call()

    def test_a_refused_text_stores_nothing(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        scripts = core.GetTeleprompterScriptLibrary()
        scripts.ReloadLibrary()
        with self.assertRaises(TypeError):
            scripts.CreateScript("Day1", None)
        self.assertEqual(len(scripts.GetEntries()), 0)
        self.assertTrue(scripts.CreateScript("Day1", ""))
        with self.assertRaises(TypeError):
            scripts.ReplaceScriptText("Day1", None)
        self.assertEqual(scripts.GetScript("Day1"), "")

    def test_message_box_captions_may_be_left_to_the_standard_ones(self):
        # No display: the default box answers without one, whichever captions.
        answer = pyvelquor.ShowMessageBoxWithButtons("Title", "Text", 0, None, None, None)
        self.assertIsInstance(answer, int)
        with self.assertRaises(TypeError):
            pyvelquor.ShowMessageBoxWithButtons(None, "Text", 0, None, None, None)


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
