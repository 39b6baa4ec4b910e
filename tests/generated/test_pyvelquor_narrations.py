"""Scripts keep narrations and presentations through the module: records
field by field, the libraries' files, order and folders, and zipped
projects."""
import gc
import os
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


if __name__ == "__main__":
    unittest.main()
