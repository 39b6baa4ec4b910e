"""What a script can do wrong through the Python module: every call either does
its job or refuses in its normal way (a Python error, false, a logged line),
never crashing the interpreter or storing something it was not given."""
import gc
import hashlib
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

    def test_a_text_holding_a_nul_is_refused_before_the_engine_cuts_it(self):
        self.assertTrue(pyvelquor.ConfigManager.SetStringVariable("hostHostileText", "kept"))
        calls = {
            "name": lambda: pyvelquor.ConfigManager.SetStringVariable("hostHostileText\0Tail", "v"),
            "value": lambda: pyvelquor.ConfigManager.SetStringVariable("hostHostileText", "cut\0here"),
            "path": lambda: pyvelquor.NarrationFileWriter.ReadFileWorkingDir("/tmp/tour.vqn\0.txt"),
            "pattern": lambda: pyvelquor.WildCmp("a\0b", "*"),
        }
        for name, call in calls.items():
            with self.subTest(name):
                with self.assertRaisesRegex(ValueError, "holds a NUL character, where the engine would cut it short"):
                    call()
        self.assertEqual(pyvelquor.ConfigManager.GetStringVariable("hostHostileText"), "kept")
        # Bytes are data, whatever they hold; other text arrives whole.
        self.assertEqual(pyvelquor.sha256(b"a\0b"), hashlib.sha256(b"a\0b").hexdigest())
        self.assertTrue(pyvelquor.ConfigManager.SetStringVariable("hostHostileText", "Zürich µm 脳"))
        self.assertEqual(pyvelquor.ConfigManager.GetStringVariable("hostHostileText"), "Zürich µm 脳")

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


class ContainerTest(unittest.TestCase):
    def test_an_empty_list_has_no_first_or_last_element(self):
        for make in (pyvelquor.IntList, pyvelquor.StringList, lambda: pyvelquor.VolumeLibrary().GetLibraryEntries()):
            empty = make()
            for name in ("back", "front", "pop_back"):
                with self.subTest(type(empty).__name__ + "." + name):
                    with self.assertRaisesRegex(IndexError, "the list is empty"):
                        getattr(empty, name)()
            self.assertEqual(len(empty), 0)
        numbers = pyvelquor.IntList([4, 5])
        numbers.pop_back()
        self.assertEqual((numbers.front(), numbers.back(), len(numbers)), (4, 4, 1))

    def test_positions_that_could_point_into_another_list_are_not_handed_out(self):
        for container in (pyvelquor.IntList(), pyvelquor.StringList(), pyvelquor.MeshTagOpacityMap()):
            for name in ("begin", "end", "rbegin", "rend", "find", "lower_bound", "insert"):
                self.assertFalse(hasattr(container, name), name)
        self.assertFalse(hasattr(pyvelquor.IntList(), "erase"))
        opacities = pyvelquor.MeshTagOpacityMap()
        opacities["cortex"] = 0.5
        opacities["skull"] = 0.25
        self.assertEqual(opacities.erase("cortex"), 1)
        self.assertEqual(dict(opacities), {"skull": 0.25})
        # What a script walks and edits with stays.
        numbers = pyvelquor.IntList([1, 2, 3])
        del numbers[0]
        numbers[1:1] = [7]
        self.assertEqual(list(numbers), [2, 7, 3])
        self.assertEqual([n for n in numbers.iterator()], [2, 7, 3])

    def test_a_size_no_memory_holds_raises_and_keeps_the_list(self):
        numbers = pyvelquor.IntList([1, 2])
        for call in (lambda: numbers.resize(2**63), lambda: numbers.reserve(2**62),
                     lambda: numbers.assign(2**62, 0)):
            with self.assertRaises((MemoryError, RuntimeError)):
                call()
        self.assertEqual(list(numbers), [1, 2])


def log_text():
    return pyvelquor.AppLog.GetInstance().GetText()


class Counting(pyvelquor.CSharpCallback):
    calls = 0

    def PerformVoidCallback(self):
        Counting.calls += 1


class Thrower(pyvelquor.CSharpCallback):
    def PerformVoidCallback(self):
        raise ValueError("the script's handler failed")


class CallbackTest(unittest.TestCase):
    """The engine calls a script's overrides in the middle of its own work."""

    def setUp(self):
        self.ignored = []
        hook, sys.unraisablehook = sys.unraisablehook, self.ignored.append
        self.addCleanup(setattr, sys, "unraisablehook", hook)
        self.addCleanup(pyvelquor.ConfigManager.SetVariableChangedCallback, None)
        pyvelquor.ClearAppLog()

    def test_a_callback_the_script_let_go_stays_the_engines_to_call(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        Counting.calls = 0
        core.SetCloseVelquorFromLayoutManagerCallback(Counting())
        pyvelquor.ConfigManager.SetVariableChangedCallback(Counting())
        gc.collect()
        core.CloseVelquorFromLayoutManager()
        pyvelquor.ConfigManager.SetIntVariable("hostHostileCount", 3)
        self.assertEqual(Counting.calls, 2)

    def test_what_a_callback_raised_is_logged_and_the_engine_goes_on(self):
        pyvelquor.ConfigManager.SetVariableChangedCallback(Thrower())
        self.assertTrue(pyvelquor.ConfigManager.SetIntVariable("hostHostileCount", 4))
        self.assertEqual(pyvelquor.ConfigManager.GetIntVariable("hostHostileCount"), 4)
        self.assertIn("E: The host callback Thrower raised ValueError in PerformVoidCallback: the script's handler "
                      "failed; the engine goes on as if it had done nothing", log_text())
        self.assertEqual([str(ignored.exc_value) for ignored in self.ignored], ["the script's handler failed"])
        # A Core saves settings as it is made: each change runs the callback,
        # and the Core is made whole, with no error left pending.
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        self.assertIsNotNone(core.GetTeleprompterScriptLibrary())
        self.assertTrue(all(isinstance(ignored.exc_value, ValueError) for ignored in self.ignored))

    def test_what_a_callback_was_handed_is_the_scripts_to_keep(self):
        class Keeping(pyvelquor.FileDialogHost):
            asked = []

            def ShowDialog(self, request):
                self.asked.append(request)
                return pyvelquor.NativeFileDialog("/data/brain.json", True)

        pyvelquor.SetFileDialogHost(Keeping())
        self.addCleanup(pyvelquor.SetFileDialogHost, None)
        result = pyvelquor.NativeFileDialog()
        pyvelquor.ShowNativeFileDialog(result, "Project file (*.json)|*.json|", False)
        pyvelquor.ShowNativeFileDialog(result, "Picture (*.png)|*.png|", True)
        self.assertEqual([(request.title, request.save, [f.pattern for f in request.filters])
                          for request in Keeping.asked],
                         [("Open dialog", False, ["*.json"]), ("Save dialog", True, ["*.png"])])

    def test_a_dialog_that_raised_or_answered_no_dialog_is_cancelled(self):
        class Raising(pyvelquor.FileDialogHost):
            def ShowDialog(self, request):
                raise OSError("no display for a dialog")

        class Answering(pyvelquor.FileDialogHost):
            def ShowDialog(self, request):
                return "/data/brain.json"

        self.addCleanup(pyvelquor.SetFileDialogHost, None)
        for host, logged in ((Raising(), "Raising raised OSError in ShowDialog: no display for a dialog"),
                             (Answering(), "Answering answered str from ShowDialog, not a NativeFileDialog")):
            with self.subTest(type(host).__name__):
                pyvelquor.SetFileDialogHost(host)
                result = pyvelquor.NativeFileDialog("/kept/before.json", True)
                pyvelquor.ShowNativeFileDialog(result, "Project file (*.json)|*.json|", False)
                self.assertFalse(result.IsOk())
                self.assertIn(logged, log_text())
        self.assertEqual(len(self.ignored), 1)


class WindowlessProjectTest(unittest.TestCase):
    """A script's Core without a window: no GL context is current, and the
    project's calls are made in whatever order the script makes them."""

    @classmethod
    def setUpClass(cls):
        # Files the engine's pool may still be writing as the class ends are
        # the host's: run_in_host.sh removes its home folder at exit.
        cls.folder = tempfile.TemporaryDirectory(dir=os.environ["HOME"], ignore_cleanup_errors=True)
        cls.path = pyvelquor.ConvertToProject(pyvelquor.OpenSampleVolume(pyvelquor.IVec3(16, 16, 8)),
                                              cls.folder.name, "sample")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def setUp(self):
        self.core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        self.project = pyvelquor.VoxelProject(self.core, False)
        self.project.Init()
        self.project.OpenProjectFile(self.path, False, True)
        self.core.SetProject(self.project)
        self.project.LoadFirstFrame()

    def tearDown(self):
        del self.project
        self.core.CloseProjects()
        del self.core

    def test_a_second_init_keeps_the_renderers_the_opened_file_draws_with(self):
        self.project.Init()
        self.project.ResetCutPlaneObject()
        self.project.SetSlab(pyvelquor.Vec4(0, 0, 1, 0), pyvelquor.Vec4(0, 0, -1, 1), False)
        self.assertFalse(self.project.GetOctree().GetIsMaskPreviewEnabled())
        self.assertEqual(self.project.GetFrameCount(), 1)

    def test_what_needs_the_gpu_is_refused_in_one_line(self):
        cases = [("GetNextUnusedMaskID", lambda: self.project.GetROIManager().GetNextUnusedMaskID(), 0,
                  "The mask's ids are read on the GPU"),
                 ("TiledConvolution", lambda: self.project.TiledConvolution(False), None,
                  "Automatic counting runs on the GPU")]
        for name, call, answer, cause in cases:
            with self.subTest(name):
                pyvelquor.ClearAppLog()
                self.assertEqual(call(), answer)
                self.assertIn(cause, log_text())
                self.assertEqual(log_text().count("E: "), 1, log_text())
        self.assertTrue(self.project.AreClimbersDone())

    def test_what_has_a_part_without_the_gpu_does_that_part(self):
        self.project.LoadMaskColorMap(1)
        self.assertNotEqual(self.project.GetROIManager().GetMaskColorByID(1), 0)
        # The frustum is drawn into the Core's geometry, which a windowless
        # Core has none of.
        self.project.SetFrustum(pyvelquor.Vec3(0, 0, 0), pyvelquor.Mat4())
        self.project.Update(0.1)
        self.project.RenderFrustum()
        pyvelquor.VoxelProject().RenderFrustum()

    def test_a_frame_time_that_is_no_time_moves_nothing_on(self):
        for seconds in (float("inf"), float("-inf"), float("nan"), -1.0):
            with self.subTest(seconds=seconds):
                pyvelquor.ClearAppLog()
                self.project.Update(seconds)
                self.assertIn("A frame time of %g seconds is refused" % seconds, log_text())
        pyvelquor.ClearAppLog()
        self.project.Update(3.4e38)
        self.project.Update(0.0)
        self.assertNotIn("frame time", log_text())

    def test_the_drawing_for_one_eye_is_the_frame_loops_own(self):
        for owner in (pyvelquor.VoxelProject, pyvelquor.BaseProject, pyvelquor.MenuStateMachine):
            self.assertFalse(hasattr(owner, "OnNonUIRender"), owner.__name__)
        self.assertFalse(hasattr(pyvelquor.MenuStateMachine, "OnUIRender"))


class LifetimeTest(unittest.TestCase):
    """What a script keeps of an object it holds no more."""

    def test_a_part_keeps_the_object_it_came_from(self):
        scripts = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True).GetTeleprompterScriptLibrary()
        roi = pyvelquor.VoxelProject(pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)).GetROIManager()
        gc.collect()
        scripts.ReloadLibrary()
        self.assertFalse(scripts.HasScript("absent"))
        roi.SetRoiBB(pyvelquor.Vec3(2, 1, 0), pyvelquor.Vec3(0, 0, 0), False)
        self.assertEqual(tuple(roi.GetMax()), (2, 1, 0))

    def test_an_object_made_with_a_core_keeps_it(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        project = pyvelquor.VoxelProject(core, False)
        player = pyvelquor.NarrationPlayer(core)
        del core
        gc.collect()
        project.Init()
        project.Update(0.1)
        self.assertEqual(project.GetFrameCount(), 0)
        self.assertEqual(player.GetState(), 0)

    def test_a_project_the_core_closed_is_refused_not_read(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        placed, replaced, kept = (pyvelquor.VoxelProject(core, False) for _ in range(3))
        core.SetProject(placed)
        read = core.GetCurrentProject()
        self.assertEqual(placed.GetFrameCount(), 0)
        core.SetProject(replaced)
        core.SetAttachedProject(kept)
        core.SetAttachedProject(kept)
        self.assertEqual(kept.GetFrameCount(), 0)
        self.assertEqual(replaced.GetFrameCount(), 0)
        for closed in (placed, read):
            with self.assertRaisesRegex(ReferenceError, "the VoxelProject was placed in a Core, which has closed it"):
                closed.GetFrameCount()
        core.CloseProjects()
        for closed in (replaced, kept):
            with self.assertRaises(ReferenceError):
                closed.LoadFirstFrame()

    def test_the_core_and_services_of_a_freed_application_are_refused_not_read(self):
        app = pyvelquor.vqApplication()
        self.assertTrue(app.SetupFileSystem())
        self.assertEqual(app.Init(), 0)
        core = app.GetCore()
        scripts = core.GetTeleprompterScriptLibrary()
        scripts.ReloadLibrary()
        app.Free()
        for call in (core.GetTorchMode, scripts.ReloadLibrary):
            with self.assertRaisesRegex(ReferenceError, "the Core belonged to a vqApplication, which has freed it"):
                call()

    def test_the_signatures_stay_in_the_docstrings(self):
        self.assertIn("GetTeleprompterScriptLibrary(Core self)", pyvelquor.Core.GetTeleprompterScriptLibrary.__doc__)
        self.assertIn("VoxelProject self, Core core=None", pyvelquor.VoxelProject.__init__.__doc__)


class ApplicationOrderTest(unittest.TestCase):
    def test_a_second_init_keeps_the_core_the_host_holds(self):
        app = pyvelquor.vqApplication()
        self.assertTrue(app.SetupFileSystem())
        self.assertEqual(app.Init(), 0)
        core = app.GetCore()
        pyvelquor.ClearAppLog()
        self.assertEqual(app.Init(), 0)
        self.assertIn("W: vqApplication::Init() was called, but vqApplication is already initialised!", log_text())
        self.assertEqual(int(app.GetCore().this), int(core.this))
        pyvelquor.ClearAppLog()
        app.Update(float("nan"))
        self.assertIn("A frame time of nan seconds is refused", log_text())
        del core
        app.Free()
        self.assertFalse(app.IsInitialised())


class IndexTest(unittest.TestCase):
    def test_a_channel_a_project_cannot_have_maps_onto_itself(self):
        mapping = pyvelquor.FloatSampleMapping(pyvelquor.Vec4(-10, 0, 0, 0), pyvelquor.Vec4(10, 1, 1, 1))
        self.assertEqual((mapping.Scale(0), mapping.ToSource(0.5, 0)), (20.0, 0.0))
        for channel in (-1, 4, 2**31 - 1, -2**31):
            with self.subTest(channel=channel):
                self.assertEqual((mapping.Scale(channel), mapping.ToSource(0.25, channel)), (1.0, 0.25))

    def test_a_label_handle_past_the_end_is_none(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        project = pyvelquor.VoxelProject(core)
        handles = project.GetMeasuringToolManager().GetAngleLabels()
        self.assertEqual(handles.Size(), 0)
        for position in (0, 1, 2**63):
            self.assertIsNone(handles.At(position))


class SettingsTest(unittest.TestCase):
    def test_a_number_no_settings_file_can_hold_is_refused_and_the_setting_kept(self):
        self.assertTrue(pyvelquor.ConfigManager.SetFloatVariable("hostHostileScale", 0.25))
        for value in (float("nan"), float("inf"), float("-inf")):
            with self.subTest(value):
                self.assertFalse(pyvelquor.ConfigManager.SetFloatVariable("hostHostileScale", value))
                self.assertEqual(pyvelquor.ConfigManager.GetFloatVariable("hostHostileScale"), 0.25)
        for value in (3.0e38, -1.0e-30, 0.0):
            with self.subTest(value):
                self.assertTrue(pyvelquor.ConfigManager.SetFloatVariable("hostHostileScale", value))
        self.assertTrue(pyvelquor.ConfigManager.SetIntVariable("hostHostileSize", -2 ** 31))
        self.assertEqual(pyvelquor.ConfigManager.GetIntVariable("hostHostileSize"), -2 ** 31)


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
