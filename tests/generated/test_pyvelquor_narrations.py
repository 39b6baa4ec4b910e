"""Scripts keep narrations and presentations through the module: records
field by field, the libraries' files, order and folders, and zipped
projects."""
import gc
import os
import tempfile
import unittest
import weakref

import numpy
import pyvelquor


def thumbnail(fill):
    return pyvelquor.Raster.FromNumpy(numpy.full((1, 2, 2, 3), fill, dtype=numpy.uint8))


def narration_record():
    record = pyvelquor.NarrationFile()
    record.header.formatVersion = 5
    record.header.minBuildNumber = 70000
    record.projectNames.append("Brain")
    record.narration.narrationDurationSeconds = 12
    record.narration.recording.WriteInt(7)
    entry = pyvelquor.NarrationIndexEntry()
    entry.fileOffset = 2 ** 40 + 3
    record.narrationIndex[1.5] = entry
    return record


class NarrationBindingTest(unittest.TestCase):
    def test_a_record_is_changed_in_place_and_keeps_a_64_bit_offset(self):
        record = narration_record()
        self.assertEqual(record.header.formatVersion, 5)
        self.assertEqual(record.header.minBuildNumber, 70000)
        self.assertEqual(list(record.projectNames), ["Brain"])
        self.assertEqual(record.narration.narrationDurationSeconds, 12)
        self.assertEqual(record.narrationIndex[1.5].fileOffset, 2 ** 40 + 3)
        copy = pyvelquor.NarrationFile(record)
        copy.narration.recording.Seek(0)
        self.assertEqual(record.narration.recording.Tell(), 0, "copies share the embedded file")
        header = pyvelquor.NarrationFileHeader()
        self.assertEqual((header.formatVersion, header.minBuildNumber), (0, 0))

    def test_the_narration_library_numbers_names_and_reads_back_its_files(self):
        library = pyvelquor.NarrationLibrary()
        library.ReloadLibrary()
        paths = [library.CreateNarrationFile(narration_record(), "Tour") for _ in range(3)]
        self.assertEqual([os.path.basename(p) for p in paths], ["Tour.vqn", "Tour2.vqn", "Tour3.vqn"])
        self.assertEqual(sorted(library.GetFileNames()), ["Tour", "Tour2", "Tour3"])
        self.assertEqual(library.GetIndexByPath(paths[2]), 0)
        self.assertEqual(library.GetNarrationFormatVersion(paths[0]), 5)
        self.assertEqual(library.GetNarrationFormatVersion("narration/missing.vqn"), 0x7FFF)
        self.assertFalse(library.DoOldFormatNarrationsExist())
        library.SetThumbnailImage(paths[0], thumbnail(40))
        self.assertEqual(library.GetThumbnailImage(paths[0]).GetBytes()[0], 40)
        parts = library.CreateNarrationFile(1, "../Clip", pyvelquor.FileHandle(pyvelquor.MemoryFileAppenable(), ""),
                                            3, ["Brain"], [], pyvelquor.FileHandle(pyvelquor.MemoryFileAppenable(), ""),
                                            pyvelquor.FileHandle(pyvelquor.MemoryFileAppenable(), ""),
                                            pyvelquor.NarrationIndexMap(), pyvelquor.SeekThumbnailMap())
        self.assertEqual(os.path.dirname(parts), "narration", "a name never leaves the folder")
        self.assertIn(parts, list(library.GetFiles()))
        self.assertTrue(library.RemoveFile(parts))
        self.assertFalse(library.RemoveFile("narration/../../escape.vqn"))


class PresentationBindingTest(unittest.TestCase):
    def test_presentations_are_created_read_scrambled_and_filed(self):
        library = pyvelquor.PresentationLibrary()
        library.ReloadLibrary()
        narration = pyvelquor.Narration()
        narration.narrationName = "Tour"
        narration.narrationDurationSeconds = 4
        project = pyvelquor.NarrationProject()
        project.name = "Brain"
        created = library.CreatePresentationFile(
            "Talk", "Author", "About", 1, pyvelquor.NarrationProjectList([project]),
            pyvelquor.SupplementaryFileList(), [pyvelquor.PresentationFile.NarrationItem],
            pyvelquor.PresentationNarrationList([narration]))
        self.assertEqual(created, os.path.join("presentation", "Talk.vqp"))
        record = library.GetPresentationFile("Talk.vqp")
        self.assertEqual(record.header.GetVersion(), 5)
        self.assertEqual(record.narrations[0].narrationName, "Tour")
        self.assertEqual(record.projects[0].name, "Brain")
        self.assertEqual(list(record.GetPresentationOrder()), [0])

        library.SetThumbnailImage(created, thumbnail(90))
        self.assertEqual(library.GetThumbnailImage(created).GetBytes()[0], 90)
        library.SetEncryptionKey("key")
        self.assertTrue(library.EncryptPresentationFile("Talk.vqp"))
        self.assertFalse(library.EncryptPresentationFile("Talk.vqp"))
        scrambled = library.GetPresentationFile("Talk.vqp")
        self.assertTrue(scrambled.header.IsEncrypted())
        scrambled.header.description = "Revised"
        library.UpdatePresentationFile(scrambled)
        self.assertEqual(library.GetPresentationFile("Talk.vqp").header.description, "Revised")

        library.ChangeFileLocation("Talk.vqp", "Lectures")
        self.assertEqual(list(library.GetFolders()), ["Lectures"])
        entry = library.GetEntries()[0]
        self.assertEqual((entry.fileName, entry.parentPath), ("Talk.vqp", "Lectures"))
        self.assertEqual(library.GetPathFromFilename("Talk.vqp"), os.path.join("presentation", "Lectures", "Talk.vqp"))
        self.assertEqual(library.ImportPresentation("/nowhere/Course.ZIP"), "File type is not a presentation")


class FieldOwnerTest(unittest.TestCase):
    """A field's proxy points into its record: the record lives as long as the
    proxy, however the script reached it (run under the address sanitizer)."""

    def test_fields_of_temporary_records_stay_readable(self):
        library = pyvelquor.PresentationLibrary()
        library.ReloadLibrary()
        created = library.CreatePresentationFile(
            "Chain", "Author", "About the chain", 1, pyvelquor.NarrationProjectList(),
            pyvelquor.SupplementaryFileList(), [], pyvelquor.PresentationNarrationList())
        self.addCleanup(library.RemoveFile, created)
        self.assertEqual(library.GetPresentationFile("Chain.vqp").header.description, "About the chain")
        header = library.GetPresentationFile("Chain.vqp").header
        gc.collect()
        self.assertEqual((header.author, header.GetVersion()), ("Author", 5))
        recording = narration_record().narration.recording
        gc.collect()
        recording.Seek(0)
        self.assertTrue(recording.WriteInt(9), "a field of a field of a temporary")
        index = narration_record().narrationIndex
        gc.collect()
        self.assertEqual(index[1.5].fileOffset, 2 ** 40 + 3)

    def test_a_field_keeps_its_record_until_the_field_goes(self):
        record = pyvelquor.NarrationFile()
        record_alive = weakref.ref(record)
        data = record.narration
        del record
        gc.collect()
        self.assertIsNotNone(record_alive(), "the field holds its record")
        del data
        gc.collect()
        self.assertIsNone(record_alive(), "nothing holds it after the field goes")


class ProjectArchiveBindingTest(unittest.TestCase):
    def test_refusals_answer_at_once(self):
        library = pyvelquor.VolumeLibrary()
        library.ReloadLibrary()
        self.assertFalse(library.ExportProject("Nobody", "/tmp/none.zip"))
        self.assertEqual(library.UnzipVQGZ("/nowhere/Brain.zip"), "")
        self.assertFalse(library.ImportProject("/nowhere/Brain.vqg"))
        library.CancelProjectExport()
        self.assertTrue(library.IsExportCancelled())


OPENED_PROJECT_ITEM = 500


def opening_recording(project, time=1.0):
    """One packet of one opened-project item."""
    recording = pyvelquor.FileHandle(pyvelquor.MemoryFileAppenable(), "")
    recording.WriteDouble(time)
    recording.WriteUInt(8 + len(project))
    recording.WriteUInt(OPENED_PROJECT_ITEM)
    recording.WriteInt(len(project))
    recording.WriteString(project)
    return recording


def presentation_narration(name, project):
    narration = pyvelquor.Narration()
    narration.narrationName = name
    narration.narrationFormatVersion = 5
    narration.narrationRecording = opening_recording(project)
    return narration


def named_project(name):
    project = pyvelquor.NarrationProject()
    project.name = name
    project.hash = "hash of " + name
    return project


class FileWriterBindingTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def test_a_narration_read_from_a_path_is_retargeted(self):
        record = pyvelquor.NarrationFile()
        record.header.formatVersion = 5
        record.projectNames.append("ab")
        record.projectNames.append("zz")
        record.narration.recording = opening_recording("ab")
        entry = pyvelquor.NarrationIndexEntry()
        entry.fileOffset = 3
        record.narrationIndex[2.0] = entry
        writer = pyvelquor.NarrationFileWriter()
        writer.WriteFileWorkingDir(record, self.path("tour.vqn"))
        back = pyvelquor.NarrationFileWriter.ReadFileWorkingDir(self.path("tour.vqn"))
        self.assertEqual(list(pyvelquor.NarrationFileWriter.GetNarrationProjects(back.narration.recording)), ["ab"])
        pyvelquor.NarrationFileWriter.SwapProjectReference(back, "abcd")
        self.assertEqual(list(pyvelquor.NarrationFileWriter.GetNarrationProjects(back.narration.recording)), ["abcd"])
        self.assertEqual(list(back.projectNames), ["abcd", "zz"])
        self.assertEqual(back.narrationIndex[2.0].fileOffset, 5)
        self.assertEqual(writer.GetSerializedSize(["a", "bb"]), 15)
        self.assertEqual(pyvelquor.NarrationFileWriter.k_formatVersion, 5)
        missing = self.path("missing.vqn")
        with self.assertRaisesRegex(RuntimeError, "Cannot open " + missing):
            pyvelquor.NarrationFileWriter.ReadFileWorkingDir(missing)

    def test_scenes_of_a_presentation_read_from_a_path_are_deleted_and_retargeted(self):
        record = pyvelquor.PresentationFile()
        record.header.formatVersion = pyvelquor.PresentationFileWriter.k_formatVersion
        record.header.title = "Scenes"
        for name in ("A", "B", "C", "unused"):
            record.projects.append(named_project(name))
        for name, project in (("first", "A"), ("second", "B"), ("third", "C")):
            record.narrations.append(presentation_narration(name, project))
        module = pyvelquor.LearningModuleRecord()
        module.name = "Quiz"
        record.learningModules.append(module)
        record.SetPresentationOrder([0, 1, 0, 0])
        writer = pyvelquor.PresentationFileWriter()
        writer.WriteFileWorkingDir(record, self.path("scenes.vqp"))
        back = writer.ReadFileWorkingDir(self.path("scenes.vqp"))
        self.assertEqual(back.learningModules[0].name, "Quiz")

        with self.assertRaisesRegex(RuntimeError, "Invalid scene positions"):
            pyvelquor.PresentationFileWriter.DeleteScenes(back, [3, 1])
        self.assertEqual(list(back.GetPresentationOrder()), [0, 1, 0, 0], "a refused list changes nothing")
        result = pyvelquor.PresentationFileWriter.DeleteScenes(back, [1, 3])
        self.assertEqual(list(back.GetPresentationOrder()), [0, 0])
        self.assertEqual([n.narrationName for n in back.narrations], ["first", "second"])
        self.assertEqual(len(back.learningModules), 0)
        self.assertEqual([p.name for p in back.projects], ["A", "B"])
        self.assertEqual([p.name for p in result.projects], ["A", "B"])

        pyvelquor.PresentationFileWriter.SwapProjectReferences(back, [0], "New", "new hash")
        self.assertEqual([(p.name, p.hash) for p in back.projects],
                         [("B", "hash of B"), ("New", "new hash")])
        recording = back.narrations[0].narrationRecording
        self.assertEqual(list(pyvelquor.NarrationFileWriter.GetNarrationProjects(recording)), ["New"])

        missing = self.path("missing.vqp")
        with self.assertRaisesRegex(RuntimeError, "Cannot open " + missing):
            writer.ReadFileWorkingDir(missing)


class SpeedCallback(pyvelquor.CSharpCallback):
    def __init__(self):
        super().__init__()
        self.calls = 0

    def PerformVoidCallback(self):
        self.calls += 1


class NarrationPlayerBindingTest(unittest.TestCase):
    def test_the_cores_player_answers_its_state_speeds_and_flag_pairs(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), True, False)
        player = core.GetNarrationPlayer()
        self.assertIsInstance(player, pyvelquor.NarrationPlayer)
        self.assertEqual(player.GetState(), 0)
        self.assertEqual(list(player.GetPlaybackSpeeds()), [0.5, 0.75, 1.0, 1.25, 1.5, 2.0])
        dirty = player.GetAreMenusDirty()
        self.assertEqual((dirty.first, dirty.second), (False, False))
        self.assertEqual(pyvelquor.NarrationPlayer.GetSerializedSize(["ab", ""]), 14)

    def test_a_hosts_own_player_calls_its_speed_callback_on_each_change(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), True, False)
        player = pyvelquor.NarrationPlayer(core)
        callback = SpeedCallback()
        player.SetPlaybackSpeedCallback(callback)
        for _ in range(5):
            player.ChangePlaybackSpeed(True)
        self.assertEqual(player.GetNextTimeMultiplier(), 2.0)
        self.assertEqual(callback.calls, 3)
        self.assertFalse(player.Play("Nowhere"))
        del player
        with self.assertRaises(ValueError):
            pyvelquor.NarrationPlayer(None)


class PresentationManagerBindingTest(unittest.TestCase):
    def test_a_hosts_manager_plays_a_library_presentation_and_calls_back(self):
        core = pyvelquor.Core(pyvelquor.IVec2(96, 96), True, False)
        self.assertIsInstance(core.GetPresentationManager(), pyvelquor.PresentationManager)
        narration = pyvelquor.Narration()
        narration.narrationName = "Tour"
        narration.narrationFormatVersion = 5
        # One frame at 0 s without items: the time (8 bytes) and the size.
        for _ in range(3):
            narration.narrationRecording.WriteInt(0)
        core.GetPresentationLibrary().CreatePresentationFile(
            "Lecture", "Author", "", 1, pyvelquor.NarrationProjectList(), pyvelquor.SupplementaryFileList(),
            [pyvelquor.PresentationFile.NarrationItem], pyvelquor.PresentationNarrationList([narration]))
        manager = pyvelquor.PresentationManager(core)
        stopped = SpeedCallback()
        manager.SetStopPresentationCallback(stopped)
        self.assertTrue(manager.PlayPresentation("Lecture"))
        self.assertEqual(manager.GetState(), 1)
        self.assertEqual([(item.type, item.index) for item in manager.GetCurrentPresentationItems()], [(0, 0)])
        self.assertEqual(list(manager.GetCurrentPresentationOrder()), [0])
        self.assertEqual(manager.GetSceneName(0), "Tour")
        with self.assertRaises(IndexError):
            manager.GetSceneName(1)
        manager.StopPlaying()
        self.assertEqual(stopped.calls, 1)
        self.assertEqual(tuple(manager.GetConversionItemizedProgress()), (0, 0))
        self.assertFalse(manager.PlayPresentation("Nowhere"))
        del manager
        with self.assertRaises(ValueError):
            pyvelquor.PresentationManager(None)


class LearningModuleBindingTest(unittest.TestCase):
    def test_a_module_is_written_read_back_run_and_stopped_with_the_hosts_callbacks(self):
        module = pyvelquor.LearningModule("Intro")
        module.AddExercise(pyvelquor.LearningModuleExerciseInfo(pyvelquor.CreateExercise(3)))
        self.assertEqual(module.WriteFile("Intro"), "narration/Intro.vqa")
        path = os.path.join(os.environ["VELQUOR_PROGRAM_DATA"], "Velquor", "narration", "Intro.vqa")
        self.addCleanup(os.remove, path)  # the narration library's tests list the folder
        with open(path, "rb") as f:
            self.assertEqual(f.read()[:17], b"\x01\0\0\0\x05\0\0\0Intro\x01\0\0\0")
        empty = pyvelquor.LearningModule()
        empty.AddExercise(pyvelquor.LearningModuleExerciseInfo())
        self.assertEqual(empty.WriteFile("Empty"), "", "an entry without an exercise is refused")

        player = pyvelquor.LearningModuleState(None)
        back = player.LoadFromVQA(path, False)
        self.assertEqual(back.GetName(), "Intro")
        self.assertEqual([e.exercise.GetExerciseType() for e in back.GetExercises()], [3])
        played, stopped = SpeedCallback(), SpeedCallback()
        player.SetLearningModulePlayCallback(played)
        player.SetLearningModuleStopCallback(stopped)
        player.RunPresentationLearningModule(back)
        self.assertTrue(player.IsRunning())
        self.assertEqual(player.GetCurrentLearningModuleName(), "Intro")
        self.assertEqual(player.GetCurrentExercise().GetExerciseType(), 3)
        player.GoToNextExercise()
        self.assertFalse(player.IsRunning())
        self.assertEqual((played.calls, stopped.calls), (1, 1))

        recorder = pyvelquor.LearningModuleRecorderState(None)
        recorder.RecordExercise(1)
        self.assertFalse(recorder.IsRunning())
        recorder.SetAreMenusDirty(pyvelquor.MenusDirtyPair(True, False))
        self.assertEqual(tuple(recorder.GetAreMenusDirty()), (True, False))


if __name__ == "__main__":
    unittest.main()
