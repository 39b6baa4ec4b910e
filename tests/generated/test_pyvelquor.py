"""The Python module loads in the system interpreter and reaches the engine."""
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

import _pyvelquor  # the extension module itself
import pyvelquor


class FieldOwnerSweepTest(unittest.TestCase):
    def test_every_field_proxy_keeps_the_record_it_points_into(self):
        """A field that is a record, list, map or handle points into its owner:
        every such field of every default-made record holds that owner."""
        kept = set()
        for name, cls in list(vars(pyvelquor).items()):
            if not isinstance(cls, type) or cls.__module__ != "pyvelquor":
                continue
            fields = [field for field, value in vars(cls).items()
                      if isinstance(value, property) and field != "thisown"]
            if not fields:
                continue
            try:
                record = cls()
            except (TypeError, AttributeError, RuntimeError):
                continue  # made only by the engine, or with arguments
            for field in fields:
                value = getattr(record, field)
                if hasattr(type(value), "thisown") and not value.thisown:
                    self.assertIs(value._owner, record, "%s.%s" % (name, field))
                    kept.add("%s.%s" % (name, field))
        self.assertTrue({"PresentationFile.header", "NarrationFile.narration", "CardRecord.m_user_position",
                         "SWCGraph.vertices", "NarrationData.recording"} <= kept)


class PyVelquorTest(unittest.TestCase):
    def test_extension_module_imports(self):
        self.assertTrue(hasattr(_pyvelquor, "ExecutionDriver_Initialize"))

    def test_log_reaches_the_in_memory_log(self):
        pyvelquor.ClearAppLog()
        pyvelquor.Log(2, "from Python %d%%")
        self.assertEqual(pyvelquor.AppLog.GetInstance().GetText(), "E: from Python %d%%\n")

    def test_question_box_answers_without_blocking(self):
        options = pyvelquor.StringList(["Keep", "Discard"])
        self.assertEqual(pyvelquor.Ask(options, "Keep changes?"), -1)

    def test_organ_segmentation_without_its_script_fails_and_creates_nothing(self):
        # The installation holds no segmentation script here: the run fails
        # ("Inference failed") and no mask appears beside the project.
        with tempfile.TemporaryDirectory() as folder:
            project = os.path.join(folder, "liver", "liver.vqg")
            segmenter = pyvelquor.CTScanOrganSegmenter()
            self.assertFalse(segmenter.CreateTotalSegmentatorMask(
                project, pyvelquor.Mat4(), pyvelquor.Vec4(10, 2, 16, -1024)))
            self.assertEqual(os.listdir(folder), [])

    def test_palette_reads_wrap_into_the_table(self):
        self.assertEqual(pyvelquor.GetHexString(2), "00ffffff")
        self.assertEqual(pyvelquor.GetHexString(26), "00ffffff")
        colour = pyvelquor.GetiVec4Color(0)
        self.assertEqual((colour.x, colour.y, colour.z, colour.w), (255, 0, 0, 255))
        self.assertEqual(pyvelquor.GetVec3Color(25).y, 255.0)
        self.assertEqual(pyvelquor.GetHexColor() >> 24, 0xFF)

    def test_hosts_read_the_palette_tables(self):
        self.assertEqual(pyvelquor.cvar.k_hexcolors[1], 0xff00ff00)
        self.assertEqual(pyvelquor.cvar.k_red[4], 255)
        self.assertEqual(len(pyvelquor.cvar.k_green), 24)
        self.assertEqual(len(pyvelquor.cvar.k_hexcolors), 253)

    def test_hosts_exchange_shader_settings_as_json_text(self):
        schemes = pyvelquor.RenderSchemes()
        schemes.SetCurrentPalette("transfer")
        self.assertIn('"Palette" : "transfer"', schemes.SerializeText())
        pyvelquor.ClearAppLog()
        schemes.DeserializeText("[1, 2]")
        self.assertIn("not a JSON object", pyvelquor.AppLog.GetInstance().GetText())
        self.assertEqual(schemes.GetCurrentPaletteID(), "transfer")
        ramp = schemes.GetTransferFunction()
        ramp.AddColorPoint(pyvelquor.Vec3(1, 0, 0))
        self.assertEqual(ramp.GetRaster().GetSize().y, 255)

    def test_hosts_keep_the_project_library_and_exchange_cards_as_json_text(self):
        library = pyvelquor.VolumeLibrary()
        library.ReloadLibrary()
        entry = pyvelquor.LibraryEntry()
        entry.name = "Brain"
        entry.path = "/data/Brain/Brain.vqg"
        library.PutEntry(entry)
        library.AddFolder("Neurons")
        self.assertEqual([e.name for e in library.GetLibraryEntries()], ["Brain"])
        self.assertEqual(library.GetEntry("Brain").isSigned, 2)
        self.assertEqual(list(library.GetFolders()), ["Neurons"])
        self.assertTrue(library.GetFilePath().endswith("VelquorProjectsLibrary.json"))
        card = pyvelquor.CardRecord()
        card.m_title = "view"
        card.m_user_rotation = pyvelquor.Quat(0.5, 0.5, 0.5, 0.5)
        text = card.ToJsonText()
        self.assertIn('"title" : "view"', text)
        other = pyvelquor.CardRecord()
        self.assertTrue(other.FromJsonText(text))
        self.assertEqual(other.m_title, "view")
        self.assertEqual(other.m_user_rotation.w, 0.5)
        for refused in ('{"title": "new", "frame": "x"}', "[" * 100000 + "]" * 100000, '{"title": "new"',
                        '{"title": 5}', '{"pose": 5}', "[1]"):
            pyvelquor.ClearAppLog()
            self.assertFalse(other.FromJsonText(refused), refused[:20])
            self.assertEqual(pyvelquor.AppLog.GetInstance().GetText().count("\n"), 1, refused[:20])
        self.assertEqual(other.m_title, "view")

    def test_hosts_order_supplemental_files_and_trade_slide_shows(self):
        Library = pyvelquor.SupplementalLibrary
        self.assertEqual(Library.GetFileFormat("a.Png"), Library.PNG)
        self.assertEqual(Library.GetFileFormat("b.jpeg"), Library.Unknown)
        self.assertEqual(Library.GetFileFormat("notes"), Library.FOLDER)
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), True, False)
        library = core.GetSupplementalLibrary()
        with tempfile.TemporaryDirectory() as folder:
            for name in ("clip.mp4", "notes.txt"):
                with open(os.path.join(folder, name), "wb") as out:
                    out.write(name.encode())
                library.AddFile(os.path.join(folder, name), "")
            self.assertEqual(list(library.GetFiles()[Library.MP4]), ["supplemental/clip.mp4"])
            library.SetActiveFilesList("")
            self.assertEqual(library.GetActivePath(), "")
            order = ["supplemental/notes.txt", "supplemental/clip.mp4"]
            for index, entry in enumerate(order):
                library.UpdateIndex(index, library.GetIndexByPath(entry), entry)
            self.assertEqual(list(library.GetActiveFilesList()), order)
            self.assertEqual(dict(library.GetIndexMap())["supplemental/clip.mp4"], 1)

            manager = core.GetSupplementalFileManager()
            manager.SetSlideIndex(-1)
            self.assertEqual(manager.GetSlideIndex(), 2)
            self.assertEqual(manager.GetDisplayImageName(), "")
            manager.SetDisplayImage("supplemental/clip.mp4")
            self.assertEqual(manager.GetDisplayImageName(), "clip.mp4")

            show = os.path.join(folder, "Show")
            self.assertTrue(library.ExportSlideShow("supplemental", show))
            imported = library.ImportSlideShow(show + ".vqSlides")
            self.assertEqual(imported[0], "supplemental/Show")
            self.assertIn("supplemental/Show/clip.mp4", list(imported))
            self.assertIn("supplemental/Show", list(library.GetFolders()))
            library.RemoveFile("supplemental/Show")
            self.assertNotIn("supplemental/Show", list(library.GetFolders()))
    def test_hosts_keep_the_record_libraries_of_the_core(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        folder = os.path.join(os.environ["VELQUOR_PROGRAM_DATA"], "Velquor")
        scripts = core.GetPythonScriptLibrary()
        scripts.ReloadLibrary()  # the first start makes the folder
        with open(os.path.join(folder, "pythonScripts", "b.py"), "w") as f:
            f.write("print(1)")
        self.assertTrue(scripts.AddScript("a", "pythonScripts/a"))
        self.assertTrue(scripts.AddScript("b", "pythonScripts/b"))
        scripts.DecreasePosition("b")
        self.assertEqual([e.name for e in scripts.GetEntries()], ["b", "a"])
        self.assertTrue(scripts.HasScript("b"))
        scripts.RemoveScript("b")
        self.assertFalse(scripts.HasScript("b"))
        self.assertFalse(os.path.exists(os.path.join(folder, "pythonScripts", "b.py")))
        self.assertTrue(scripts.GetIsDirty())

        teleprompter = core.GetTeleprompterScriptLibrary()
        teleprompter.ReloadLibrary()
        self.assertTrue(teleprompter.CreateScript("Day1", "Good morning"))
        teleprompter.RenameScript("Day1", "Night2")
        self.assertEqual(teleprompter.GetScript("Night2"), "Good morning")
        with self.assertRaises(RuntimeError):
            teleprompter.GetScript("../escape")
        teleprompter.RemoveScript("Night2")
        self.assertEqual(len(teleprompter.GetEntries()), 0)

        questions = core.GetQuestionLibrary()
        answers = pyvelquor.StringList(["b", "c"])
        questions.AddEntry("Surface", "Which?", 1, answers, pyvelquor.StringList(["c"]))
        exercises = core.GetExerciseLibrary()
        exercises.ConvertFromQuestionLibrary(questions.GetEntries())
        self.assertTrue(exercises.HasEntry("Surface"))
        exercise = exercises.GetEntries()[0].exercise
        self.assertEqual(exercise.GetExerciseType(), 1)
        self.assertIn('"answer" : "c"', exercise.GetAsJsonText())
        exercises.AddEntry("Own", pyvelquor.MultipleChoiceExercise("Pick", answers, "b", 1))
        self.assertEqual([e.title for e in exercises.GetEntries()], ["Surface", "Own"])
        exercises.RemoveEntry("Surface")
        self.assertFalse(exercises.HasEntry("Surface"))
        questions.RemoveEntry("Surface")
        self.assertEqual(len(questions.GetEntries()), 0)

        settings = core.GetShaderSettingLibrary()
        settings.ReloadLibrary()
        self.assertEqual(list(settings.GetShaderSettingNames()), [])
        settings.RemoveShaderSetting("absent")
        self.assertFalse(settings.HasShaderSetting("absent"))

    def test_hosts_answer_the_engines_file_dialogs(self):
        class Host(pyvelquor.FileDialogHost):
            def __init__(self):
                super().__init__()
                self.asked = []

            def ShowDialog(self, request):
                self.asked.append((request.title, request.save,
                                   [(f.description, f.pattern) for f in request.filters]))
                return pyvelquor.NativeFileDialog("/data/brain.json", True)

        result = pyvelquor.NativeFileDialog()
        pyvelquor.ShowNativeFileDialog(result, "Project file (*.json)|*.json|", False)
        self.assertFalse(result.IsOk())  # no host: no dialog
        host = Host()
        pyvelquor.SetFileDialogHost(host)
        self.addCleanup(pyvelquor.SetFileDialogHost, None)
        pyvelquor.ShowNativeFileDialog(result, "Project file (*.json)|*.json|", False)
        self.assertEqual(host.asked, [("Open dialog", False, [("Project file (*.json)", "*.json")])])
        self.assertTrue(result.IsOk())
        self.assertEqual(result.GetPath(), "/data/brain.json")
        pyvelquor.ShowNativeFileDialog(result, "x" * 2048, True)
        self.assertFalse(result.IsOk())  # refused before the host is asked
        self.assertEqual(len(host.asked), 1)

    def test_hosts_switch_exhibit_mode(self):
        self.assertIsNone(pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True).GetScreenSaver())
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), True, False)
        saver = core.GetScreenSaver()
        self.assertFalse(saver.GetIsExhibitMode())
        saver.SetIsExhibitMode(True)
        self.assertTrue(saver.GetIsExhibitMode())
        self.assertFalse(saver.GetIsScreenSaverOn())

    def test_hosts_transcribe_and_hand_sentences_to_the_voice_commands(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), True, False)
        runner = core.GetWhisperRunner()
        # Without torch mode nothing is transcribed and the answer comes at once.
        self.assertEqual(runner.Transcribe("voiceCommand", True), "")
        self.assertFalse(runner.TranscribeWithMediumModel("in.mp3", "outTranscription.json"))
        runner.Stop()
        core.GetVoiceCommandManager().HandleTranscription(core.GetEventManager(), "toggle the key frames")
        core.GetVoiceCommandManager().HandleTranscription(core.GetEventManager(), "xyzzy")

    def test_hosts_queue_geometry_and_place_a_project_frame(self):
        renderer = pyvelquor.GeometryRenderer(0)
        renderer.AddVertex(pyvelquor.Vec3(1, 2, 3), 0.01, pyvelquor.IVec3(255, 0, 0))
        renderer.AddVertex(pyvelquor.Vec3(1.5, 2, 3), 0.01, pyvelquor.IVec4(255, 0, 0, 255))
        renderer.EndLines()
        self.assertEqual(renderer.GetFirstPendingVertex(), 2)
        renderer.Clear(False)
        self.assertEqual(renderer.GetFirstPendingVertex(), 0)
        sink = pyvelquor.UserGeometrySync()
        sink.EndLines()
        self.assertEqual(sink.GetText(), "l:")
        frame = pyvelquor.UserCoordinateFrameTransformation()
        bounds = pyvelquor.BoundingBox()
        bounds.minimum = pyvelquor.Vec3(-50, -20, -10)
        bounds.maximum = pyvelquor.Vec3(50, 20, 10)
        frame.SetBoundingBox(bounds)
        frame.Reset()
        self.assertAlmostEqual(frame.GetScale(), 0.01)
        self.assertAlmostEqual(frame.GetPosition().y, 0.25, places=6)

    def test_request_service_and_connection_settings(self):
        settings = pyvelquor.ConnectionSettings(7)
        self.assertEqual((settings.m_connectTimeout, settings.m_timeout, settings.m_userAgent), (7, 20, "Velquor"))
        connection = pyvelquor.UrlConnection(settings)
        self.assertEqual(connection.GetState(), pyvelquor.UrlConnection.ERROR)
        self.assertFalse(connection.CancelRequest())
        self.assertTrue(pyvelquor.Service.GetInstance().Finished())

    def test_requests_pass_through_the_service_and_connections_as_handles(self):
        # Nothing leaves the machine: a request the host cannot aim has no
        # address, so it ends failed wherever it goes.
        service = pyvelquor.Service.GetInstance()
        request = service.NewRequest()
        self.assertFalse(hasattr(request, "SetUrl"), "a request is a handle only")
        response = service.AddRequest(request)
        self.assertIn(response.GetState(), (1, 2, 0))
        service.Cancel(request)
        deadline = time.monotonic() + 10
        while response.GetState() != 0 and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertTrue(response.IsIdle())
        self.assertFalse(response.IsSucceeded())
        self.assertEqual((response.GetStatusCode(), response.GetString()), (0, ""))
        self.assertIsNone(response.GetHeader("Content-Type"))
        connection = pyvelquor.UrlConnection(pyvelquor.ConnectionSettings())
        self.assertFalse(connection.AttachRequest(request, response), "a cancelled request does not run")
        self.assertIsNone(connection.GetResponse())
        fresh = pyvelquor.UrlRequest()
        self.assertTrue(connection.AttachRequest(fresh, response))
        self.assertTrue(connection.HasUrlRequestAttached(fresh))
        self.assertFalse(connection.HasUrlRequestAttached(request))
        self.assertIsNotNone(connection.GetResponse())
        connection.RunRequest()
        self.assertIsNone(connection.GetResponse(), "a run detaches its request")
        self.assertTrue(response.IsIdle())
        self.assertNotEqual(connection.GetLastError(), pyvelquor.UrlConnection.SUCCESS)

    def test_the_host_reads_the_engines_default_settings(self):
        pyvelquor.ClearAppLog()
        settings = pyvelquor.ConfigManager
        self.assertFalse(settings.GetBoolVariable("loopControl"))
        self.assertEqual(settings.GetStringVariable("backendBaseUrl"), "https://api.velquor.example")
        self.assertTrue(settings.GetStringVariable("swcTypes").startswith("0:undefined;1:soma;2:axon"))
        self.assertNotIn("Trying to get a variable", pyvelquor.AppLog.GetInstance().GetText())

    def test_the_host_reads_the_users_settings_over_the_defaults_and_writes_none(self):
        # A process of its own: this one has taken its settings already.
        with tempfile.TemporaryDirectory() as home:
            folder = os.path.join(home, "Velquor")
            os.makedirs(folder)
            saved = '<config><string name="swcTypes" value="1:cellbody;3:basal" /></config>'
            with open(os.path.join(folder, "config.xml"), "w") as f:
                f.write(saved)
            script = ("import pyvelquor\n"
                      "s = pyvelquor.ConfigManager\n"
                      "print(s.GetStringVariable('swcTypes'))\n"
                      "print(s.GetStringVariable('backendBaseUrl'))\n"
                      "print('Trying to get' in pyvelquor.AppLog.GetInstance().GetText())\n")
            result = subprocess.run([sys.executable, "-c", script], env=dict(os.environ, XDG_DATA_HOME=home),
                                    capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout.splitlines()[-3:],
                             ["1:cellbody;3:basal", "https://api.velquor.example", "False"])
            self.assertEqual(os.listdir(folder), ["config.xml"])
            with open(os.path.join(folder, "config.xml")) as f:
                self.assertEqual(f.read(), saved)

    def test_settings_changes_reach_the_hosts_callback_until_it_is_removed(self):
        class Heard(pyvelquor.CSharpCallback):
            def __init__(self):
                super().__init__()
                self.calls = []

            def PerformVoidCallback(self):
                self.calls.append(pyvelquor.ConfigManager.GetIntVariable("hostHeardCount"))

        first, second = Heard(), Heard()
        pyvelquor.ConfigManager.SetVariableChangedCallback(first)
        pyvelquor.ConfigManager.SetVariableChangedCallback(second)
        self.addCleanup(pyvelquor.ConfigManager.SetVariableChangedCallback, None)
        pyvelquor.ConfigManager.SetIntVariable("hostHeardCount", 4)
        pyvelquor.ConfigManager.SetBoolVariable("hostHeardFlag", True)
        self.assertEqual((first.calls, second.calls), ([], [4, 4]), "the callback runs after the value is stored")
        pyvelquor.ConfigManager.SetVariableChangedCallback(None)
        pyvelquor.ConfigManager.SetIntVariable("hostHeardCount", 5)
        self.assertEqual(second.calls, [4, 4])

    def test_structure_downloader_refuses_what_it_cannot_read(self):
        downloader = pyvelquor.MolecularDownloader()
        self.assertEqual(downloader.GetParsingPercentage(), 0)
        self.assertFalse(downloader.LoadPDB("missing.PDB"))
        self.assertEqual(downloader.GetState(), pyvelquor.MolecularDownloader.Failed)
        self.assertFalse(pyvelquor.MolecularDownloader.IsStructureIdentifier("../etc"))
        self.assertTrue(pyvelquor.MolecularDownloader.IsStructureIdentifier("1tii"))
        self.assertEqual(len(pyvelquor.ProjectMeta().GetPDBs()), 0)

    def test_sign_in_form_and_expiry_text(self):
        form = pyvelquor.LoginFields()
        form.email, form.rememberMe = "ada@example.org", True
        self.assertEqual((form.email, form.rememberMe, form.password), ("ada@example.org", True, ""))
        self.assertEqual(pyvelquor.UserAuthenticator.ExpiryTime("2030-01-02T03:04:05.123Z"), 1893553445)
        self.assertTrue(pyvelquor.UserAuthenticator.IsExpired(""))

    def test_storage_sizes_and_instance_records_reach_the_host(self):
        sizes = pyvelquor.StringToSizeMap()
        sizes["big.bin"] = 6 * 2**30
        self.assertEqual(dict(sizes), {"big.bin": 6 * 2**30})
        details = pyvelquor.InstanceDetails()
        details.instanceID, details.instanceState = "i-aaa", "running"
        instances = pyvelquor.InstanceDetailsList([details])
        self.assertEqual((instances[0].instanceID, instances[0].instanceState), ("i-aaa", "running"))
        task = pyvelquor.S3TransferTask()
        self.assertEqual((task.GetSourcePath(), task.GetDestinationPath(), task.retries), ("", "", 0))

    def test_driver_reports_failed_start_without_display(self):
        driver = pyvelquor.ExecutionDriver()
        self.assertEqual(driver.GetMode(), pyvelquor.ExecutionDriver.NotInitialized)
        # Without a display the start fails; what the host asks of the
        # engine afterwards is refused rather than run on no window.
        self.assertEqual(driver.Initialize(False), 1)
        self.assertFalse(driver.IsStarted())
        self.assertFalse(driver.BringForeground())
        self.assertFalse(driver.Update())
        self.assertFalse(driver.Close())
        driver.Terminate()
        self.assertEqual(driver.GetMode(), pyvelquor.ExecutionDriver.NotInitialized)

    def test_the_data_archive_is_found_beside_the_module(self):
        # Neither the variable nor the working folder names it: the module's
        # own build (or installation) holds it.
        env = {k: v for k, v in os.environ.items() if k != "VELQUOR_DATA_ARCHIVE"}
        with tempfile.TemporaryDirectory() as folder:
            result = subprocess.run(
                [sys.executable, "-c", "import pyvelquor; print(pyvelquor.LoadPackedSettings())"],
                cwd=folder, env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.strip().splitlines()[-1], "True", result.stdout)

    def test_core_owns_the_projects_placed_in_its_slots(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        self.assertIsNone(core.GetCamera())
        self.assertTrue(core.GetTorchMode())
        main = pyvelquor.VoxelProject()
        attached = pyvelquor.VoxelProject()
        core.SetProject(main)
        core.SetAttachedProject(attached)
        self.assertFalse(main.thisown)
        attached.SetIsCurrent(True)
        self.assertEqual(int(core.GetCurrentProject().this), int(attached.this))
        core.ResetProjectSelection()
        self.assertTrue(core.HasBoundProject())
        core.CloseProjects()
        self.assertIsNone(core.GetProject())

    def test_hosts_keep_rois_through_the_projects_roi_manager(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        project = pyvelquor.VoxelProject(core)
        roi = project.GetROIManager()
        roi.SetRoiBB(pyvelquor.Vec3(5, -1, 2), pyvelquor.Vec3(1, 3, 0), False)
        low, high = roi.GetMin(), roi.GetMax()
        self.assertEqual((low.x, low.y, low.z, high.x, high.y, high.z), (1, -1, 0, 5, 3, 2))
        pyvelquor.ClearAppLog()
        roi.SetRoiBB(pyvelquor.Vec3(float("nan"), 0, 0), pyvelquor.Vec3(1, 3, float("inf")), False)
        self.assertIn("E: An ROI corner at (nan, 0, 0) is refused", pyvelquor.AppLog.GetInstance().GetText())
        self.assertEqual((roi.GetMin().x, roi.GetMax().z), (1, 2))
        roi.SaveRoiMeta(True)
        stored = roi.GetRoiList()
        self.assertEqual(len(pyvelquor.RoiMetaList(stored)), 1)
        self.assertEqual([(meta.id, meta.bb.maximum.x) for meta in stored], [(-1, 5.0)])
        self.assertEqual(roi.GetSelectedRoiID(), -1)
        self.assertEqual(len(roi.GetRoiEdges()), 0)
        self.assertEqual(pyvelquor.ROIManager.ConvertROIDataSizeToString(1500), "1.50  KB")

    def test_hosts_read_an_atoms_label_and_colour_through_the_projects_structures(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        project = pyvelquor.VoxelProject(core)
        structures = project.GetPDBManager()
        self.assertFalse(structures.HasPDBs())
        atom = pyvelquor.PDBAtom()
        atom.SetName(" CA ")
        atom.SetResidueName("GLY")
        atom.SetChainId("D")
        atom.serial = 2
        atom.residueSequence = 1
        atom.element.red, atom.element.green, atom.element.blue = 255, 13, 13
        self.assertEqual(pyvelquor.PDBManager.GetAtomInfoText(atom),
                         "Atom:  CA \nSerial: 2\nResidue: GLY \nSequence: 1\nChain: D ")
        color = structures.GetAtomColor(atom)
        self.assertEqual((color.x, color.y, color.z), (255, 13, 13))

    def test_hosts_set_surface_opacities_and_reach_stored_meshes(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        project = pyvelquor.VoxelProject(core)
        meshes = project.GetMeshManager()
        meshes.SetTagOpacity("cortex", 0.25, False)
        meshes.SetGlobalOpacity(0.5)
        self.assertEqual(dict(meshes.GetTagOpacities()), {"cortex": 0.25})
        self.assertEqual(meshes.GetGlobalOpacity(), 0.5)
        self.assertFalse(meshes.RenameMesh("a", "../b"))
        self.assertFalse(meshes.DeleteMeshEntries(""))
        facade = pyvelquor.ProjectMeta()
        self.assertFalse(facade.DeleteMeshByName("a"))
        self.assertFalse(facade.RenameMesh("a", "b", "default"))
        self.assertFalse(facade.DeleteAllMeshes())
        self.assertFalse(facade.ImportMeshOBJsSync(["cells.obj"]))
        self.assertFalse(facade.ExportMeshOBJsSync(["cells.obj"], ["out.obj"]))
        self.assertEqual(list(facade.GetMeshIOItemizedProgress()), [0, 0])
        self.assertEqual(facade.GetMeshIOName(), "")
    def test_a_count_over_a_project_without_voxels_ends_at_once(self):
        project = pyvelquor.VoxelProject()
        self.assertTrue(project.AreClimbersDone())
        project.TiledConvolution(False)
        self.assertTrue(project.AreClimbersDone())
        project.ResetAutoCounter()
        self.assertTrue(project.AreClimbersDone())

    def test_projects_carry_a_head_slab_switched_off(self):
        project = pyvelquor.VoxelProject()
        slab = project.GetSlabManager()
        self.assertFalse(slab.GetIsEnabled())
        slab.SetIsEnabled(True)
        slab.SetIsRightHand(True)
        self.assertTrue(project.GetSlabManager().GetIsEnabled())
        self.assertTrue(project.GetSlabManager().GetIsRightHand())

    def test_vr_selector_of_a_windowed_core_falls_back_without_a_headset(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), True, False)
        selector = core.GetVRSelector()
        self.assertEqual(selector.GetCurrentState(), pyvelquor.VRSelector.Desktop)
        for headset, message in ((pyvelquor.VRSelector.Vive, "No HMD detected"),
                                 (pyvelquor.VRSelector.Oculus, "No oculus detected")):
            self.assertFalse(selector.TrySetState(headset))
            self.assertEqual(selector.GetCurrentState(), pyvelquor.VRSelector.SelectDevice)
            self.assertEqual(selector.GetMessage(), message)
            self.assertTrue(selector.IsMessageWarning())
            self.assertFalse(selector.ShouldUseVirtualDisplay())
            self.assertFalse(selector.ShouldUseHeadTrackedPointer())
        self.assertTrue(selector.TrySetState(pyvelquor.VRSelector.Desktop))
        self.assertEqual(selector.GetMessage(), "")
        self.assertFalse(selector.IsMessageWarning())

    def test_classroom_services_of_a_full_core_reach_the_host(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), True, False)
        sync = core.GetClassroomFileSync()
        progress = sync.GetDownloadItemizedProgress()
        self.assertEqual((progress.first, progress.second), (0, 0))
        self.assertEqual((sync.GetDownloadPercentage(), sync.IsVerifying(), sync.IsSyncing()), (0.0, False, False))
        concierge = core.GetCloudXRConcierge()
        self.assertFalse(concierge.GetHasJoinedClass())
        self.assertEqual(concierge.GetHardwareClassCode(), "")
        concierge.SetKey("k")
        self.assertEqual(concierge.GetKey(), "k")
        core.GetVRSelector().SetReportToDashboard(True)
        self.assertTrue(concierge.GetReportToDashboard())
        tutorial = pyvelquor.Tutorial.GetInstance()
        self.assertFalse(tutorial.IsActive())
        self.assertFalse(tutorial.GetCurrentStepValue("GripButton"))
        tutorial.NotifyEvent("TeleportPress")
        self.assertFalse(tutorial.IsActive())

    def test_the_podium_offers_its_switch_mode_and_hands_and_needs_a_gl_context(self):
        offered = {name for name in dir(pyvelquor.Podium) if not name.startswith("_")} - {"thisown"}
        self.assertEqual(offered, {"GetEnabled", "SetEnabled", "GetMode", "SetMode", "SetLeftHandPosition",
                                   "SetLeftHandTransform", "SetRightHandPosition", "SetRightHandTransform"})
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), True, False)
        self.assertIsNone(core.GetPodium())

    def test_hosts_play_videos_and_make_thumbnails_through_the_cores_decoder(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), True, False)
        decoder = core.GetMP4Decoder()
        with tempfile.TemporaryDirectory() as folder:
            video = os.path.join(folder, "clip.mp4")
            subprocess.run(["/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                            "-i", "testsrc2=s=64x48:r=25", "-frames:v", "3", "-pix_fmt", "yuv420p", video],
                           check=True)
            self.assertFalse(decoder.Open(os.path.join(folder, "missing.mp4")))
            self.assertFalse(decoder.IsOpen())
            self.assertFalse(decoder.Play())
            self.assertTrue(decoder.Open(video))
            self.assertTrue(decoder.IsOpen())
            self.assertTrue(decoder.Play())
            self.assertTrue(decoder.GetIsPlaying())
            decoder.Update(0.04)
            self.assertFalse(decoder.Stop())
            self.assertFalse(decoder.GetIsPlaying())
            decoder.Close()
            self.assertFalse(decoder.IsOpen())
            thumbnail = decoder.GetThumbnail(video)
            self.assertTrue(thumbnail.Valid())
            self.assertEqual((thumbnail.GetSize().x, thumbnail.GetSize().y), (64, 48))
            self.assertFalse(decoder.GetThumbnail(os.path.join(folder, "missing.mp4")).Valid())

    def test_gui_actors_are_registered_at_load(self):
        self.assertTrue(pyvelquor.GUIActorRegistry.GetInstance().IsRegistered("NavBarButton"))

    def test_file_handle_over_an_appendable_memory_file(self):
        handle = pyvelquor.FileHandle(pyvelquor.MemoryFileAppenable(), "memory")
        self.assertTrue(handle.Valid())
        self.assertEqual(handle.GetPath(), "memory")
        self.assertTrue(handle.WriteInt(-7))
        self.assertTrue(handle.WriteDouble(2.5))
        self.assertTrue(handle.WriteCompressed(bytes(1000)))
        handle.Seek(0)
        self.assertEqual(handle.ReadInt(), [True, -7])
        self.assertEqual(handle.ReadDouble(), [True, 2.5])
        block = bytearray(b"x" * 1000)
        self.assertTrue(handle.ReadCompressed(block))
        self.assertEqual(block, bytes(1000))
        self.assertFalse(handle.ReadInt()[0])

    def test_no_copy_file_writes_into_the_scripts_buffer(self):
        memory = bytearray(b"abcd")
        view = pyvelquor.MemoryFileNoCopy(memory)
        view.Seek(1)
        self.assertTrue(view.Write(b"XY"))
        self.assertFalse(view.Write(b"too long"))
        self.assertEqual(memory, bytearray(b"aXYd"))
        with self.assertRaises(TypeError):
            pyvelquor.MemoryFileNoCopy(b"immutable")

    def test_disk_file_and_handle_list(self):
        import os, tempfile
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "f.bin")
            handle = pyvelquor.FileHandle(pyvelquor.DiskFile(path, pyvelquor.IFile.FILE_WRITE), path)
            self.assertTrue(handle.Write(b"abc"))
            handles = pyvelquor.FileHandleList([handle])
            handle.Close()
            handles[0].Close()
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"abc")
            self.assertFalse(pyvelquor.DiskFile(os.path.join(folder, "missing"), pyvelquor.IFile.FILE_READ).Valid())

    def test_hosts_read_a_dicom_files_header_before_an_import(self):
        import pydicom
        from pydicom.dataset import FileDataset, FileMetaDataset
        from pydicom.uid import ExplicitVRLittleEndian
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "slice.dcm")
            meta = FileMetaDataset()
            meta.TransferSyntaxUID = ExplicitVRLittleEndian
            meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
            meta.MediaStorageSOPInstanceUID = "1.2.3.4"
            data = FileDataset(path, {}, file_meta=meta, preamble=b"\0" * 128)
            data.Modality = "CT"
            data.StudyDescription = "Head"
            data.SeriesDescription = "Sagittal"  # even: the record keeps the bytes as stored
            data.SeriesNumber = 7
            data.InstanceNumber = 3
            data.Rows, data.Columns = 3, 4
            data.PixelSpacing = [0.5, 0.25]
            data.SpacingBetweenSlices = "1.5"
            data.ImageOrientationPatient = [0, 1, 0, 0, 0, -1]
            data.ImagePositionPatient = [1, 2, 3]
            data.BitsAllocated, data.BitsStored, data.SamplesPerPixel = 16, 12, 1
            data.PixelRepresentation = 1
            data.PhotometricInterpretation = "MONOCHROME2"
            data.PixelData = bytes(24)
            data.save_as(path, write_like_original=False)
            info = pyvelquor.DICOMFileInfo()
            self.assertTrue(pyvelquor.DICOMReader.GetDICOMFileInfo(path, info))
            self.assertEqual((info.m_strModality, info.m_strDesc, info.m_strSeriesDesc), ("CT", "Head", "Sagittal"))
            self.assertEqual((info.m_iSeries, info.m_iImageIndex), (7, 3))
            self.assertEqual((info.m_ivSize.x, info.m_ivSize.y, info.m_ivSize.z), (4, 3, 1))
            self.assertEqual((info.m_fvfAspect.x, info.m_fvfAspect.y), (0.5, 0.25))
            self.assertAlmostEqual(info.m_fsliceSpacing, 1.5)
            self.assertEqual((info.m_iAllocated, info.m_iStored, info.m_bSigned), (16, 12, True))
            row, column = info.GetRowDirection(), info.GetColumnDirection()
            self.assertEqual(((row.x, row.y, row.z), (column.x, column.y, column.z)), ((0, 1, 0), (0, 0, -1)))
            self.assertEqual(info.GetDataSize(), 24)
            # A file that is no DICOM is refused; the record it was given
            # holds the defaults again, with that file's path.
            other = os.path.join(folder, "notes.txt")
            with open(other, "w") as stream:
                stream.write("not an image")
            self.assertFalse(pyvelquor.DICOMReader.GetDICOMFileInfo(other, info))
            self.assertEqual((info.m_strFileName, info.m_iSeries, info.m_strModality), (other, 0, ""))

    def test_zip_archive_round_trip_and_extraction(self):
        import os, tempfile
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "a.zip")
            out = pyvelquor.FileHandle(pyvelquor.DiskFile(path, pyvelquor.IFile.FILE_WRITE), path)
            writer = pyvelquor.ZipWriter(out, "secret")
            out.Close()
            self.assertTrue(writer.AddDirectory("docs/"))
            source = pyvelquor.FileHandle(pyvelquor.MemoryFileAppenable(), "source")
            source.Write(b"zipped text")
            self.assertTrue(writer.AddFile("docs/a.txt", source, 8, True))
            self.assertTrue(writer.AddFileInParts("docs/b.txt", source, 0, False))
            self.assertTrue(writer.Close())
            archive = pyvelquor.FileHandle(pyvelquor.DiskFile(path, pyvelquor.IFile.FILE_READ), path)
            reader = pyvelquor.ZipReader(archive, "secret")
            self.assertTrue(reader.IsValid())
            self.assertEqual(reader.GetFilePath(), path)
            self.assertTrue(reader.FileExists("docs/a.txt"))
            entry = reader.OpenFile("docs/a.txt")
            text = bytearray(entry.GetSize())
            self.assertTrue(entry.Read(text))
            self.assertEqual(text, b"zipped text")
            reader.UnzipTo(os.path.join(folder, "out"))
            with open(os.path.join(folder, "out", "docs", "b.txt"), "rb") as f:
                self.assertEqual(f.read(), b"zipped text")

    def test_file_system_locations_follow_the_environment(self):
        import os, tempfile
        saved = os.environ.get("XDG_DATA_HOME")
        self.addCleanup(lambda: os.environ.pop("XDG_DATA_HOME") if saved is None
                        else os.environ.update(XDG_DATA_HOME=saved))
        with tempfile.TemporaryDirectory() as folder:
            os.environ["XDG_DATA_HOME"] = folder
            self.assertEqual(pyvelquor.FileSystem.GetSystemPath(pyvelquor.Location.LocalAppData), folder)
            handle = pyvelquor.FileSystem.OpenFile("notes/n.txt", pyvelquor.IFile.FILE_WRITE,
                                                   pyvelquor.Location.LocalAppData)
            self.assertTrue(handle.Write(b"n"))
            handle.Close()
            self.assertTrue(os.path.isfile(os.path.join(folder, "Velquor", "notes", "n.txt")))
            self.assertTrue(pyvelquor.FileSystem.IsFile("notes/n.txt", pyvelquor.Location.LocalAppData))
            names = pyvelquor.StringList()
            self.assertTrue(pyvelquor.FileSystem.GetFileList(os.path.join(folder, "Velquor", "notes", "*.txt"), names))
            self.assertEqual((names.size(), names[0]), (1, "n.txt"))

    def test_codecs_and_wildcards(self):
        self.assertEqual(pyvelquor.sha256("abc"),
                         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")
        self.assertEqual(pyvelquor.sha256(b"abc", ), pyvelquor.sha256("abc"))
        context = pyvelquor.SHA256()
        context.init()
        context.update(b"abc")
        self.assertEqual(context.final().hex(), pyvelquor.sha256("abc"))
        self.assertEqual(pyvelquor.Base64Encode(b"\x00\xff"), "AP8=")
        self.assertEqual(pyvelquor.Base64Decode("AP8="), b"\x00\xff")
        self.assertTrue(pyvelquor.WildCmp("axxb", "a*b"))
        self.assertTrue(pyvelquor.WildDigit("img007.tif", "img*.tif"))
        self.assertEqual(pyvelquor.str2ip("10.0.0.1"), 0x0A000001)

    def test_raster_layout_and_bytes(self):
        raster = pyvelquor.Raster.ConstructEmpty(pyvelquor.Raster.RGB8, pyvelquor.IVec3(3, 2, 1))
        self.assertTrue(raster.Valid())
        self.assertEqual(raster.GetScanLineSizeAligned(), 12)
        self.assertEqual(len(raster.GetBytes()), 24)
        self.assertEqual(raster.size(), 40)

    def test_filters_over_an_empty_reader(self):
        provider = pyvelquor.OpenEmptyReader(pyvelquor.IVec3(16, 8, 4), pyvelquor.TwoChannels,
                                             pyvelquor.UINT8)
        converted = pyvelquor.ConvertTo16Bit(pyvelquor.Invert(provider))
        self.assertEqual(converted.GetDataType(), pyvelquor.UINT16)
        block = converted.ReadBlock(pyvelquor.IVec3(0, 0, 0), pyvelquor.IVec3(4, 4, 1), 0)
        self.assertEqual(block.GetDataType(), pyvelquor.Raster.RG16)
        self.assertEqual(list(block.GetBytes())[:4], [255, 0, 255, 0])
        self.assertEqual(converted.GetReader().GetChannelsCount(), 2)
        self.assertEqual(pyvelquor.IReader.MIP, 2)

    def test_folder_analysis_and_tiff_stack(self):
        try:
            import numpy
            import tifffile
        except ImportError:
            self.skipTest("tifffile is not installed")
        import os
        import tempfile
        with tempfile.TemporaryDirectory() as folder:
            for i in (1, 2, 10):
                plane = numpy.full((3, 5), i, dtype=numpy.uint16)
                tifffile.imwrite(os.path.join(folder, "img_%d.tif" % i), plane)
            description = pyvelquor.DirectoryDescription()
            description.InspectByReferenceFile(os.path.join(folder, "img_2.tif"), False)
            self.assertEqual(description.GetFileType(), pyvelquor.DirectoryDescription.TIFF)
            files = list(description.GetFileList())
            self.assertEqual([os.path.basename(f) for f in files], ["img_1.tif", "img_2.tif", "img_10.tif"])
            provider = pyvelquor.OpenTIFFs(pyvelquor.StringList(files), False)
            size = provider.GetSize()
            self.assertEqual((size.x, size.y, size.z), (5, 3, 3))
            plane = provider.ReadBlock(pyvelquor.IVec3(0, 0, 2), pyvelquor.IVec3(5, 3, 1), 0)
            self.assertEqual(list(plane.GetBytes())[:2], [10, 0])

    def test_imaris_scene_objects_reach_the_host(self):
        import subprocess
        script = os.path.join(os.path.dirname(__file__), "..", "foundation", "voxels", "make_imaris_fixture.py")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "scene.ims")
            recipe = ('{"size": [4, 4, 2], "ext_min": [-5, 0, 5], "ext_max": [-1, 4, 7], "datasets": {'
                      '"Scene/Content/Points0/CoordsXYZR": ["f4", [[10, 20, 30, 1]]],'
                      '"Scene/Content/Filaments0/Graphs/Vertices": ["f4", [[1, 2, 3, 4, 0], [2, 2, 3, 4, 0]]],'
                      '"Scene/Content/Filaments0/Graphs/Segments": ["i8", [[0, 1]]],'
                      '"DataSet/ResolutionLevel 0/TimePoint 0/Channel 0/Histogram": ["u8", %s]}}'
                      % str([1] * 128 + [0] * 128))
            # The fixture writer is a plain interpreter, not a host of the engine.
            env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
            subprocess.run(["/usr/bin/python3", script, path, recipe], check=True, env=env)
            reader = pyvelquor.HDF5Reader()
            self.assertTrue(reader.OpenFile(path))
            points = reader.GetCounts()
            self.assertEqual(len(points), 1)
            self.assertEqual((points[0][0].x, points[0][0].y, points[0][0].z), (15, 20, 25))
            graph = reader.GetSWCGraph()
            self.assertEqual([v.id for v in graph.vertices], [0, 1])
            self.assertEqual([(e.idParent, e.idChild) for e in graph.edges], [(0, 1)])
            self.assertAlmostEqual(reader.GetDataRangeUsage(), 127 / 255, places=5)

    def test_pacs_search_refuses_a_bad_port_before_connecting(self):
        server = pyvelquor.DicomServerInfo()
        server.host, server.aeTitle, server.port = "127.0.0.1", "PACS", "104abc"
        pyvelquor.ClearAppLog()
        found = pyvelquor.DICOMQuery().Query(server, pyvelquor.DicomEntry())
        self.assertEqual(len(found), 0)
        self.assertIn("is not a number from 1 to 65535", pyvelquor.AppLog.GetInstance().GetText())

    def test_metadata_accessor_without_a_database(self):
        db = pyvelquor.DBAccessor()
        self.assertFalse(db.IsOpen())
        self.assertEqual(db.GetCurrentExperiment(), "default")
        self.assertEqual(db.GetString("missing", "fallback"), "fallback")
        self.assertEqual(list(db.GetIntList("missing", pyvelquor.IntList([3]))), [3])
        self.assertEqual(len(db.GetDirectories()), 0)
        self.assertFalse(db.CreateDirectory("run"))
        self.assertFalse(pyvelquor.DBAccessor.IsValidExperimentName("../x"))

    def test_counting_points_without_a_core_export_and_read_back(self):
        counting = pyvelquor.CountingPointManager()
        counting.InjectDB(pyvelquor.DBAccessor())
        counting.InsertPoint(pyvelquor.Vec3(1, 2, 3), 3)
        counting.InsertPoint(pyvelquor.Vec3(-1, 0, 0.5), 0)
        self.assertEqual(counting.GetTotalCount(), 2)
        self.assertEqual(counting.GetCountMap()[3], 1)
        self.assertEqual(counting.GetNearestPoint(pyvelquor.Vec3(1, 2, 2)).uniqueID, 0)
        self.assertEqual(pyvelquor.CountingPointManager.GetColorNameByID(6), "Violet")
        frame = pyvelquor.CoordinateFrame(pyvelquor.Vec3(1, 1, 1), pyvelquor.Vec3(10, 10, 10))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "points.csv")
            self.assertTrue(counting.DumpCSV(path, frame))
            with open(path) as exported:
                self.assertEqual(exported.read(),
                                 "color,x,y,z\nGreen,1.000000,2.000000,3.000000\nRed,-1.000000,0.000000,0.500000\n")
        session = pyvelquor.ProofSession()
        self.assertEqual(session.proofreadTime, 0.0)
        self.assertEqual(pyvelquor.MaskProofLogger.kIdle, 2)

    def test_measurements_without_a_core_export_and_read_back(self):
        measuring = pyvelquor.MeasuringToolManager()
        measuring.InjectDB(pyvelquor.DBAccessor())
        measuring.SaveDistanceMeasurement(pyvelquor.Vec3List([pyvelquor.Vec3(1, 2, 3), pyvelquor.Vec3(4, 6, 3)]),
                                          pyvelquor.FloatList([0.0, 5.0]))
        measuring.SaveAngleMeasurement(pyvelquor.Vec3(1, 0, 0), pyvelquor.Vec3(0, 0, 0), pyvelquor.Vec3(0, 1, 0))
        distances = measuring.GetDistanceMeasurements()
        self.assertEqual(len(distances), 1)
        self.assertAlmostEqual(pyvelquor.MeasurementRecords.TotalLength(distances[0][1]), 5.0)
        angle = measuring.GetAngleMeasurements()[0]
        self.assertEqual(pyvelquor.MeasurementRecords.FormatAngle(pyvelquor.MeasurementRecords.Angle(angle)),
                         "90.00\u00b0")
        frame = pyvelquor.CoordinateFrame(pyvelquor.Vec3(1, 1, 1), pyvelquor.Vec3(10, 10, 10))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "measurements.csv")
            self.assertTrue(measuring.DumpCSV(path, frame))
            with open(path) as exported:
                self.assertEqual(exported.read(), "x1,y1,z1,...,xn,yn,zn\n"
                                 "1.000000,2.000000,3.000000,4.000000,6.000000,3.000000\n")
            self.assertFalse(measuring.IngestJSON(os.path.join(folder, "missing.json"), frame))

    def test_annotation_exchange_files_that_cannot_be_used_are_refused_in_one_line(self):
        """The managers' exports into a folder that cannot be made and imports of
        a missing file answer false in one line naming the file and saying it is not there."""
        frame = pyvelquor.CoordinateFrame(pyvelquor.Vec3(1, 1, 1), pyvelquor.Vec3(10, 10, 10))
        counting, measuring = pyvelquor.CountingPointManager(), pyvelquor.MeasuringToolManager()
        traces, onion = pyvelquor.PointTraceManager(), pyvelquor.OnionTrackingManager()
        for manager in (counting, measuring, traces, onion):
            manager.InjectDB(pyvelquor.DBAccessor())
        calls = [(counting, "DumpCSV"), (counting, "DumpJSON"), (counting, "IngestCSV"), (counting, "IngestJSON"),
                 (measuring, "DumpCSV"), (measuring, "DumpJSON"), (measuring, "IngestCSV"), (measuring, "IngestJSON"),
                 (traces, "DumpCSV"), (traces, "DumpJSON"),
                 (traces, "IngestCSV"), (traces, "IngestJSON"), (onion, "DumpCSV"), (onion, "IngestCSV")]
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "plain.txt"), "w") as f:
                f.write("a file, not a folder")
            for manager, name in calls:
                export = name.startswith("Dump")
                path = os.path.join(folder, "plain.txt", "out") if export else os.path.join(folder, "missing")
                with self.subTest(manager=type(manager).__name__, call=name):
                    pyvelquor.ClearAppLog()
                    self.assertFalse(getattr(manager, name)(path, frame))
                    cause = ": the file could not be written: " if export else ": the file does not exist"
                    self.assertIn("E: " + path + cause, pyvelquor.AppLog.GetInstance().GetText())

    def test_positions_that_are_not_finite_are_refused_by_the_annotation_managers(self):
        """A NaN or infinite position is refused in one line and nothing is
        stored: exported, it would be text that no import reads back."""
        counting, measuring = pyvelquor.CountingPointManager(), pyvelquor.MeasuringToolManager()
        traces, onion = pyvelquor.PointTraceManager(), pyvelquor.OnionTrackingManager()
        skeleton = pyvelquor.SWCManager()
        for manager in (counting, measuring, traces, onion, skeleton):
            manager.InjectDB(pyvelquor.DBAccessor())
        origin = pyvelquor.Vec3(0, 0, 0)
        calls = [
            ("A counting point", lambda p: counting.InsertPoint(p, 3), lambda: counting.GetTotalCount()),
            ("A temporary counting point", counting.AddTempPoint, lambda: counting.GetTempPointCount()),
            ("A distance measurement with a point",
             lambda p: measuring.SaveDistanceMeasurement(pyvelquor.Vec3List([origin, p]), pyvelquor.FloatList([0, 1])),
             lambda: len(measuring.GetDistanceMeasurements())),
            ("An angle measurement with a point",
             lambda p: measuring.SaveAngleMeasurement(pyvelquor.Vec3(1, 0, 0), origin, p),
             lambda: len(measuring.GetAngleMeasurements())),
            ("A trace point", lambda p: traces.InsertPoint(0, 4, p), lambda: traces.GetPositionAtFrame(0, 4)[0]),
            ("An onion series starting", lambda p: onion.CreatePointSeries(1, p, pyvelquor.IVec3(0, 0, 255)),
             lambda: onion.GetNextID()),
            ("A skeleton vertex", lambda p: skeleton.InsertPoint(p, 1.0, 3), lambda: len(skeleton.GetGraph().vertices)),
        ]
        inf, nan = float("inf"), float("nan")
        for what, call, state in calls:
            before = state()
            for position in (pyvelquor.Vec3(nan, 0, 0), pyvelquor.Vec3(0, -inf, 0), pyvelquor.Vec3(0, 0, inf)):
                with self.subTest(what=what, position=repr(position)):
                    pyvelquor.ClearAppLog()
                    call(position)
                    self.assertEqual(state(), before)
                    self.assertIn("E: " + what + " at (", pyvelquor.AppLog.GetInstance().GetText())
                    self.assertIn("is refused: a position must be finite", pyvelquor.AppLog.GetInstance().GetText())
            call(pyvelquor.Vec3(1, 2, 3))
            self.assertNotEqual(state(), before, what)
        self.assertEqual(skeleton.InsertPoint(pyvelquor.Vec3(1, 2, 3), float("nan"), 3), -1)
        self.assertEqual(len(skeleton.GetGraph().vertices), 1)

    def test_the_scale_bar_handle_is_moved_and_scaled_by_a_host(self):
        measuring = pyvelquor.MeasuringToolManager()
        measuring.InjectDB(pyvelquor.DBAccessor())
        self.assertEqual(measuring.GetDistanceLabels().Size(), 0)
        self.assertEqual(measuring.GetAngleLabels().GetSceneName(), "AngleMeasurementLabels")
        measuring.InitScaleBar()
        bar = measuring.GetScaleBar()
        self.assertIsInstance(bar, pyvelquor.InteractiveBox)
        self.assertTrue(bar.IsScalable() and bar.IsMovable())
        pose = pyvelquor.Mat4()
        for axis in range(3):
            pose.Set(axis, axis, 2.0)
        pose.Set(3, 0, 0.5)
        bar.SetWorldTransform(pose)
        self.assertAlmostEqual(bar.GetScale(), 2.0)
        self.assertAlmostEqual(bar.GetPosition().x, 0.5)
        self.assertAlmostEqual(bar.GetWorldTransform().Get(3, 0), 0.5)
        bar.m_enabled = False
        self.assertFalse(measuring.GetScaleBar().m_enabled)

    def test_point_traces_and_onion_series_without_a_core(self):
        traces = pyvelquor.PointTraceManager()
        traces.InjectDB(pyvelquor.DBAccessor())
        traces.InsertPoint(0, 10, pyvelquor.Vec3(0, 0, 0))
        traces.InsertPoint(0, 20, pyvelquor.Vec3(2, 4, 6))
        exact, between = traces.GetPositionAtFrame(0, 15)
        self.assertFalse(exact)
        self.assertAlmostEqual(between.y, 2.0)
        self.assertEqual(traces.GetNearestPoint(pyvelquor.Vec3(2, 4, 5)).frame, 20)
        self.assertEqual(pyvelquor.PointTraceManager.GetIDNameByColor("Eraser"), 7)
        self.assertEqual(len(traces.GetTraces()), 7)
        onion = pyvelquor.OnionTrackingManager()
        onion.InjectDB(pyvelquor.DBAccessor())
        onion.CreatePointSeries(-2, pyvelquor.Vec3(1, 2, 3), pyvelquor.IVec3(10, 20, 30))
        self.assertEqual(onion.GetNextID(), 2)
        self.assertEqual(len(onion.GetMultiTrackingHash()), 64)
        self.assertEqual(pyvelquor.GetOnionColorName(pyvelquor.GetOnionColorByValue(pyvelquor.IVec3(0, 0, 255))),
                         "Blue")
        frame = pyvelquor.CoordinateFrame(pyvelquor.Vec3(1, 1, 1), pyvelquor.Vec3(10, 10, 10))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "traces.json")
            self.assertTrue(traces.DumpJSON(path, frame))
            with open(path) as exported:
                self.assertEqual(len(json.load(exported)["traceList"]["Red"]), 2)
            path = os.path.join(folder, "series.csv")
            self.assertTrue(onion.DumpCSV(path, frame))
            with open(path) as exported:
                self.assertEqual(exported.read(),
                                 "SERIES,COLOR,FRAME,X,Y,Z\n1,Unknown,-2,1.000000,2.000000,3.000000\n")
    def test_skeletons_parse_write_and_edit_without_a_core(self):
        parser = pyvelquor.SWCParser()
        graph = pyvelquor.SWCGraph()
        self.assertFalse(parser.ReadSWC("hello", graph))
        self.assertEqual(parser.GetErrorMessage(), "Error at line: 1, unexpected symbol:h\n")
        self.assertTrue(parser.ReadSWC("# cell\n1 1 0 0 0 1 -1\n2 3 1.5 0 0 0.5 1\n", graph))
        self.assertEqual([(e.idParent, e.idChild) for e in graph.edges], [(1, 2)])
        self.assertEqual([v.visited for v in graph.vertices], [False, False])
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "cell.swc")
            self.assertTrue(pyvelquor.SWCGenerator().WriteToFile(path, graph))
            with open(path) as written:
                self.assertEqual(written.read(), "# cell\n 1 1 0 0 0 1 -1\n 2 3 1.5 0 0 0.5 1\n")
        skeleton = pyvelquor.SWCManager()
        skeleton.InjectDB(pyvelquor.DBAccessor())
        first = skeleton.InsertPoint(pyvelquor.Vec3(0, 0, 0), 1.0, 3)
        second = skeleton.InsertPoint(pyvelquor.Vec3(2, 0, 0), 0.5, 3)
        skeleton.InsertEdge(second, first)
        self.assertEqual((first, second), (0, 1))
        self.assertEqual(skeleton.GetComponentOf(first), skeleton.GetComponentOf(second))
        self.assertEqual(skeleton.GetVertex(second).y, 2.0)
        skeleton.DeletePoint(first)
        self.assertEqual(len(skeleton.GetGraph().edges), 0)
        self.assertAlmostEqual(skeleton.GetVertex(first).x, 0.000001)

    def test_skeletons_come_in_from_mouselight_and_go_out_per_component(self):
        frame = pyvelquor.CoordinateFrame(pyvelquor.Vec3(1, 1, 1), pyvelquor.Vec3(10, 10, 10))
        frame.SetUnits(pyvelquor.CoordinateFrame.Voxels)
        skeleton = pyvelquor.SWCManager()
        skeleton.InjectDB(pyvelquor.DBAccessor())
        samples = [{"sampleNumber": n, "parentNumber": n - 1 if n > 1 else -1, "structureIdentifier": 2,
                    "x": 5900 + n, "y": 4000, "z": 6800} for n in (1, 2)]
        with tempfile.TemporaryDirectory() as folder:
            neuron = os.path.join(folder, "neuron.json")
            with open(neuron, "w") as f:
                json.dump({"neurons": [{"axon": samples}]}, f)
            self.assertTrue(skeleton.ImportDragAndDroppedMouseLightJSON(neuron))
            self.assertTrue(skeleton.DumpSWC(os.path.join(folder, "cell.swc"), frame, "P"))
            with open(os.path.join(folder, "cell00000.swc")) as f:
                rows = [line.split() for line in f if line.strip() and not line.startswith("#")]
            self.assertEqual(rows, [["1", "2", "1", "0", "0", "10", "-1"], ["2", "2", "2", "0", "0", "10", "1"]])
            self.assertTrue(skeleton.DumpHOC(os.path.join(folder, "cell.hoc"), frame, "P"))
            self.assertFalse(skeleton.DumpCSV(os.path.join(folder, "missing", "cell.csv"), frame))
        self.assertEqual(pyvelquor.SWCManager.ProofreadFileName("P"), "P_proofread.json")
    def test_skeleton_tracing_and_sholl_reach_the_host(self):
        """A host sets helper nodes, links two picks through the helper
        graph and turns the trace into skeleton vertices."""
        skeleton = pyvelquor.SWCManager(False)
        skeleton.InjectDB(pyvelquor.DBAccessor())
        skeleton.SetHelperNodeCoordinates(pyvelquor.FloatList([0, 0, 0, 10, 0, 0, 20, 0, 0]))
        self.assertEqual(skeleton.GetHelperNodeCount(), 3)
        self.assertEqual(skeleton.RecalculateHelperGraph(), 4)
        self.assertTrue(skeleton.ComputeShortestPathBetween(0, 2, False))
        self.assertFalse(skeleton.ComputeShortestPathBetween(0, 7, False))
        skeleton.TempTracingToSWC(3)
        self.assertTrue(skeleton.IsTempTraceEmpty())
        self.assertEqual(len(skeleton.GetGraph().vertices), 3)
        self.assertEqual(len(skeleton.GetGraph().edges), 2)
        pick = skeleton.GetNearestPoint(pyvelquor.Vec3(11, 0, 0))
        self.assertEqual((pick.id, pick.radius), (1, 1.0))
        self.assertFalse(skeleton.GetProofreadingMode())
        self.assertEqual(skeleton.GetContractedNodeCount(), 0)

    def test_project_handle_and_memory_budget(self):
        project = pyvelquor.Project()
        self.assertFalse(project.Valid())
        self.assertFalse(project.GetBlock(0, 0, True).Valid())
        self.assertEqual(project.GetPathToVqgFile(), "")
        self.assertFalse(pyvelquor.IsAProjectFile("/nonexistent/p.vqg"))
        reserver = pyvelquor.MemoryReserver()
        reserver.SetLimit(1000)
        reservation = reserver.Reserve(300)
        child = reservation.MakeAReservation(100)
        self.assertEqual(reservation.GetSize(), 200)
        self.assertEqual(reserver.GetUsed(), 300)
        del child, reservation
        self.assertEqual(reserver.GetUsed(), 0)

    def test_converting_the_sample_volume_into_a_project(self):
        with tempfile.TemporaryDirectory() as folder:
            project = pyvelquor.CreateProject(folder, "sample", False)
            self.assertTrue(project.IsConverting())
            driver = pyvelquor.ConversionDriver(False)
            driver.SetInput(pyvelquor.OpenSampleVolume(pyvelquor.IVec3(64, 48, 20)))
            driver.SetOutput(project)
            driver.StartAsynchronous()
            while driver.GetPercentage() < 100.0:
                time.sleep(0.01)
            self.assertTrue(driver.Succeeded(), driver.GetLastError())
            del driver, project
            path = os.path.join(folder, "sample", "sample.vqg")
            opened = pyvelquor.OpenProject(path)
            self.assertEqual(opened.GetTreeK(), 8)
            self.assertEqual(opened.GetProjectHash(), opened.GetBlockHash())
            self.assertIn("Tree: K = 8", pyvelquor.DescribeProject(path))
            self.open_as_voxel_project(path)
            self.measure_and_read_the_unpainted_mask(opened, folder)
            self.assertEqual(pyvelquor.DescribeStreaming(path + ".missing", "", 3),
                             "Could not open the project.\n")
            self.assertEqual(pyvelquor.DescribeStreaming(path, os.path.join(folder, "nopath.txt"), 3),
                             "Could not read the camera path: No such file or directory.\n")

    def test_annotation_files_refuse_an_origin_or_units_that_is_no_choice(self):
        """Hosts pass the frame as two numbers: others than 0 and 1 are refused,
        logged, before a file is read or written."""
        with tempfile.TemporaryDirectory() as folder:
            opened = pyvelquor.OpenProject(pyvelquor.ConvertToProject(
                pyvelquor.OpenSampleVolume(pyvelquor.IVec3(16, 16, 8)), folder, "sample"))
            points = os.path.join(folder, "points.csv")
            with open(points, "w") as f:
                f.write("color,x,y,z\nRed,1,2,3\n")
            self.assertEqual(opened.ImportAnnotations("counting", points, 0, 1), 1)
            out = os.path.join(folder, "out.csv")
            for origin, units, cause in ((2, 1, "2 is no coordinate origin"), (0, -1, "-1 is no coordinate unit")):
                pyvelquor.ClearAppLog()
                self.assertEqual(opened.ExportAnnotations("counting", out, origin, units), -1)
                self.assertEqual(opened.ImportAnnotations("counting", points, origin, units), -1)
                self.assertFalse(opened.ExportMeasurementCSV(out, origin, units))
                self.assertFalse(opened.ImportMeasurementJSON(points, origin, units))
                self.assertIn(cause, pyvelquor.AppLog.GetInstance().GetText())
                self.assertFalse(os.path.exists(out))
            self.assertEqual(opened.ExportAnnotations("counting", out, 0, 1), 1)

    def measure_and_read_the_unpainted_mask(self, project, folder):
        # Nothing is painted: no frame is measured, the export of no result
        # is refused and writes no file, and every box of the mask reads as
        # zeros.
        calculator = pyvelquor.MaskStatsCalculator(project)
        self.assertTrue(calculator.Calculate("default", True))
        self.assertEqual(calculator.GetMaskStatisticsStatus(), pyvelquor.MaskStatsStatus_Finished)
        self.assertFalse(calculator.Calculate("default", True))
        csv = os.path.join(folder, "stats.csv")
        self.assertFalse(calculator.ExportResultsToCSV(csv))
        self.assertFalse(os.path.exists(csv))
        extractor = pyvelquor.MaskOctreeRasterExtractor(None)
        ids = extractor.GetCustomBlock(project, 0, project.GetPyramidHeight(), pyvelquor.Vec3(0, 0, 0),
                                       pyvelquor.Vec3(8, 4, 2))
        self.assertEqual(ids.GetSize().x, 8)
        self.assertEqual(ids.GetSize().z, 2)

    def open_as_voxel_project(self, path):
        # Without a display the project opens and keeps its time points; the
        # frame loop would draw it.
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), False, True)
        project = pyvelquor.VoxelProject(core, False)
        project.Init()
        project.OpenProjectFile(path, False, True)
        core.SetProject(project)
        project.LoadFirstFrame()
        current = core.GetCurrentProject()
        self.assertEqual(int(current.this), int(project.this))
        self.assertEqual(current.GetFrameCount(), 1)
        self.assertEqual(current.GetCurrentFrameId(), 0)
        self.assertEqual(current.GetProjectName(), "sample")
        self.assertEqual(current.GetType(), pyvelquor.BaseProject.kVoxelProject)
        self.assertEqual(current.GetColorIdForChannel(0), pyvelquor.VoxelProject.kWhite)
        current.SetFrameHzIndex(-1)
        self.assertEqual(current.GetFrameHzValue(), 60.0)
        # No block of the tree among them: nothing is filled, and nothing
        # asks for the GL context this thread does not have.
        octree = current.GetOctree()
        octree.UpSampleMaskBlocks(pyvelquor.Int64List([0, -3, 1 << 40]))
        self.assertFalse(octree.HasMaskBlocksToSave())
        missing = pyvelquor.VoxelProject(core, False)
        missing.Init()
        with self.assertRaises(RuntimeError):
            missing.OpenProjectFile(path + ".missing", False, True)
        self.assertEqual(missing.GetFrameCount(), 0)
        # A project outside the Core's slots must go before its Core.
        del missing
        core.CloseProjects()


class KeyFrameBindingTest(unittest.TestCase):
    def test_camera_key_frame_value_and_the_track_operations_reach_the_host(self):
        value = pyvelquor.KeyTransform()
        self.assertEqual((value.scale, value.scale2), (1.0, 1.0))
        self.assertEqual((value.rotation.x, value.rotation.y, value.rotation.z, value.rotation.w), (0.0, 0.0, 0.0, 1.0))
        value.position = pyvelquor.Vec3(1.0, 2.0, 3.0)
        self.assertEqual(value.position.z, 3.0)
        for name in ("InjectDB", "AddKeyFrame", "MoveKeyFrame", "DeleteAllKeyFrames", "DeleteKeyFrame", "Draw",
                     "SetTime", "GetEndTime", "GetKeyFrameTime", "GetKeyFrameTimes"):
            self.assertTrue(hasattr(pyvelquor.ITrack, name), name)
        self.assertTrue(issubclass(pyvelquor.WorldStateTrack, pyvelquor.ITrack))
        self.assertTrue(hasattr(pyvelquor.WorldStateTrack, "IsRotationKeyFrame"))
        # Tracks are made by the key-frame manager, never by a host.
        self.assertRaises((TypeError, AttributeError, RuntimeError), pyvelquor.WorldStateTrack)

    def test_a_host_adds_key_frames_and_moves_the_timeline(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), True, False)
        key_frames = core.GetKeyFrameManager()
        self.assertIsNotNone(key_frames)
        user = key_frames.GetKeyFrameTrack(1)
        for time in (1000, 3000, 5000):
            user.AddKeyFrame(time, 0, True)
        self.assertEqual(key_frames.GetEndTime(), 5000)
        key_frames.SetTime(6000, False)
        key_frames.JumpTimeToKeyFrame(1, True)
        self.assertEqual(key_frames.GetTime(), 1000)
        key_frames.SetTimeAndMoveKeyFrame(1, 1500)
        self.assertEqual(sorted(user.GetKeyFrameTimes().keys()), [1500, 3500, 5500])
        size = key_frames.VideoCaptureSize("Stereo 180", 2160)
        self.assertEqual((size.x, size.y), (1080, 2160))
        key_frames.SetPlayKeyFrameSequence(True)
        self.assertTrue(key_frames.GetAreKeyFramesActive())
        key_frames.ResetUserKeyFrames()
        self.assertEqual((key_frames.GetTime(), key_frames.GetTotalTime()), (0, 10000))
        self.assertEqual(len(user.GetKeyFrameTimes()), 0)
        del user, key_frames
        core.CloseProjects()


class ExerciseBindingTest(unittest.TestCase):
    KINDS = [
        (0, {"version": 1, "events": [{"action": "open", "checked": "true"}]}),
        (1, {"version": 2, "prompt": "Q", "type": 1, "options": ["a", "b"], "answer": "b"}),
        (2, {"version": 1, "prompt": "C", "buttons": [0, 4]}),
        (3, {"version": 1, "prompt": "P"}),
        (4, {"version": 2, "prompt": "S", "project": "Brain", "mesh": "cortex"}),
        (5, {"version": 1, "prompt": "T", "tool1": "CutplaneTool", "tool2": "transformTool"}),
        (6, {"version": 2, "prompt": "L", "project": "Brain",
             "labels": [{"label": "a", "pos": {"x": 1, "y": 2, "z": 3}, "size": 0.5}]}),
        (7, {"version": 1, "prompt": "V"}),
        (8, {"version": 1, "prompt": "S", "options": ["x", "y"]}),
    ]

    def test_each_kind_is_made_by_type_from_its_json_and_written_back(self):
        for kind, document in self.KINDS:
            exercise = pyvelquor.CreateExercise(kind)
            self.assertTrue(exercise.LoadFromJsonText(json.dumps(document)), kind)
            self.assertEqual(json.loads(exercise.GetAsJsonText()).keys() >= document.keys(), True)
            again = pyvelquor.CreateExercise(kind)
            self.assertTrue(again.LoadFromJsonText(exercise.GetAsJsonText()))
            self.assertEqual(again.GetAsJsonText(), exercise.GetAsJsonText())
            self.assertEqual(again.GetExerciseType(), kind)
            self.assertFalse(again.LoadFromJsonText('{"version": 1, "prompt": 5, "options": "x"}'))
        self.assertIsNone(pyvelquor.CreateExercise(9))
        self.assertEqual(list(pyvelquor.cvar.k_exerciseTypeNames)[7], "Voice")
        self.assertEqual(pyvelquor.cvar.k_mutipleChoiceExerciseVersion, 2)
        self.assertEqual(pyvelquor.cvar.k_learningModuleVersion, 1)

    def test_text_another_tool_wrote_is_refused_with_false_and_its_cause(self):
        texts = ["[" * 100000 + "]" * 100000, '{"version": 3, "mesh": "m", "worldState": "AAAA"}']
        for text in texts:
            pyvelquor.ClearAppLog()
            surface = pyvelquor.CreateExercise(4)
            self.assertFalse(surface.LoadFromJsonText(text), text[:20])
            self.assertEqual(pyvelquor.AppLog.GetInstance().GetText().count("\n"), 1, text[:20])

    def test_the_scene_kinds_show_what_they_ask_for(self):
        controller = pyvelquor.ControllerExercise()
        self.assertTrue(controller.LoadFromJsonText('{"version": 1, "prompt": "C", "buttons": [0, 4]}'))
        self.assertEqual([event.button for event in controller.GetButtonEvents()], [0, 4])
        self.assertEqual(pyvelquor.ControllerExercise.GetButtonName(4), "Trigger")
        labels = pyvelquor.LabelDraggingExercise()
        self.assertTrue(labels.LoadFromJsonText(json.dumps(
            {"version": 2, "labels": [{"label": "a", "pos": {"x": 1, "y": 2, "z": 3}, "size": 0.5},
                                      {"label": "b", "pos": None}]})))
        self.assertEqual(list(labels.GetLabelTexts()), ["a", "b"])
        position = labels.GetLabelPositions()[0]
        self.assertEqual((position.x, position.y, position.z), (1.0, 2.0, 3.0))
        self.assertEqual(list(labels.GetLabelPositionSizes()), [0.5])
        surface = pyvelquor.MeshSelectionExercise()
        self.assertTrue(surface.LoadFromJsonText('{"version": 2, "mesh": "cortex"}'))
        self.assertEqual(surface.GetMeshName(), "cortex")

    def test_results_are_read_and_written_field_by_field(self):
        results = pyvelquor.Results()
        self.assertEqual((results.explanation, results.elapsedTimeSeconds, results.earnedPoints,
                          results.possiblePoints, results.selectedAnswer, results.correctAnswer),
                         ("N/A", 0.0, 0, 1, "N/A", "N/A"))
        results.earnedPoints = 2
        results.correctAnswer = '"b"'
        self.assertEqual((results.earnedPoints, results.correctAnswer), (2, '"b"'))
        question = pyvelquor.MultipleChoiceExercise("Pick", pyvelquor.StringList(["a", "b"]), "b", 1)
        question.ElapseTime(0.25)
        self.assertEqual(question.GetResults().elapsedTimeSeconds, 0.25)
        self.assertEqual(list(question.GetAnswers()), ["b"])

    def test_null_arguments_are_refused_before_the_exercise_is_touched(self):
        prompt = pyvelquor.PromptExercise("Look")
        for call in (lambda: prompt.SetPrompt(None), lambda: prompt.SetCallback(None),
                     lambda: prompt.SetToolchain(None)):
            with self.assertRaises((TypeError, ValueError)):
                call()
        self.assertEqual(prompt.GetPrompt(), "Look")


if __name__ == "__main__":
    result = unittest.main(exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
