// Every reader that stores a source's samples as other values (signed
// samples shifted onto the unsigned range, a DICOM image before its
// rescaling) says how they map back, and the mapping gives the values the
// file holds; unsigned sources map onto themselves.
#include "foundation/voxels/readers/shared/signedsamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/voxels/dicomfixtures.h"
#include "foundation/voxels/imagefixtures.h"
#include "foundation/voxels/readers/openers.h"
#include "foundation/voxels/volumefixturescripts.h"

using Folder = voxel_fixtures::TempFolder;

namespace {

// `values` as little-endian integers of `bytes` bytes each.
std::vector<uint8_t> Samples(const std::vector<int64_t>& values, int bytes) {
  // The cast to unsigned keeps the two's complement bits, and bytes above the width are dropped:
  // -1000 in two bytes is 0xFC18, written as 0x18, 0xFC.
  std::vector<uint8_t> out;
  for (int64_t value : values) {
    for (int b = 0; b < bytes; ++b) out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * b)));
  }
  return out;
}

// Overwrites four bytes in the machine's own order and never grows the vector, so at + 4 must not
// pass its size. The headers agree with the little-endian output of Samples only on a
// little-endian machine.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// An MRC volume of one row holding `values` in `mode`.
DataProvider WriteMRC(const std::string& path, int mode, const std::vector<int64_t>& values) {
  // The samples are appended straight after these 1024 bytes, so the header must keep exactly this
  // length; fields not set below stay zero.
  std::vector<uint8_t> bytes(1024, 0);
  const uint32_t n[3] = {static_cast<uint32_t>(values.size()), 1, 1};
  for (int axis = 0; axis < 3; ++axis) {
    PutWord(bytes, 4 * axis, n[axis]);
    PutWord(bytes, 28 + 4 * axis, n[axis]);
    PutWord(bytes, 64 + 4 * axis, static_cast<uint32_t>(axis + 1));
  }
  PutWord(bytes, 12, static_cast<uint32_t>(mode));
  std::memcpy(bytes.data() + 208, "MAP ", 4);
  bytes[212] = 0x44, bytes[213] = 0x41;
  // Mode 0 takes one byte a sample; modes 1 and 6, the others used here, take two.
  const std::vector<uint8_t> data = Samples(values, mode == 0 ? 1 : 2);
  bytes.insert(bytes.end(), data.begin(), data.end());
  voxel_fixtures::WriteBytes(path, bytes);
  return OpenMRC(path);
}

DataProvider WriteNRRD(const std::string& path, const std::string& type, int bytes,
                       const std::vector<int64_t>& values) {
  // The type's name and its width are passed separately and must agree, as "short" with 2 and
  // "int32" with 4 do.
  voxel_fixtures::WriteNRRD(path, type, bytes, static_cast<int>(values.size()), 1, 1, values);
  return OpenNRRD(path, false);
}

// A NIfTI-1 image of one row, unscaled.
DataProvider WriteNIfTI(const std::string& path, int datatype, int bits, const std::vector<int64_t>& values) {
  // The 348-byte header and four bytes more, after which the samples start; the float at 108
  // states the same 352. The scale factor is among the bytes left zero, which in NIfTI-1 means
  // that the samples are not scaled.
  std::vector<uint8_t> bytes(352, 0);
  const auto put16 = [&](size_t at, int16_t value) { std::memcpy(bytes.data() + at, &value, 2); };
  const auto putFloat = [&](size_t at, float value) { std::memcpy(bytes.data() + at, &value, 4); };
  PutWord(bytes, 0, 348);
  put16(40, 3);
  const int16_t dims[7] = {static_cast<int16_t>(values.size()), 1, 1, 1, 1, 1, 1};
  // The 3 at offset 40 counts the axes in use, and the seven sizes follow it; sizes beyond the
  // row's length are 1.
  for (int i = 0; i < 7; ++i) put16(42 + 2 * i, dims[i]);
  put16(70, static_cast<int16_t>(datatype));
  put16(72, static_cast<int16_t>(bits));
  for (int i = 0; i < 8; ++i) putFloat(76 + 4 * i, 1.0f);
  putFloat(108, 352.0f);
  // The three letters and their terminating zero fill bytes 344 to 347, the end of the header.
  std::memcpy(bytes.data() + 344, "n+1", 4);
  const std::vector<uint8_t> data = Samples(values, bits / 8);
  bytes.insert(bytes.end(), data.begin(), data.end());
  voxel_fixtures::WriteBytes(path, bytes);
  return OpenNIFTI(path);
}

// How the samples are stored and rescaled. The intercept and slope are text, as DICOM keeps them,
// and a case repeats them as numbers in its `offset` and `scale`.
struct DICOMSeries {
  int bitsStored = 16;
  bool isSigned = true;
  std::string intercept, slope;
  int files = 1;  // every file holds `values`, one above the other
};

DataProvider WriteDICOM(const Folder& folder, const DICOMSeries& series, const std::vector<int64_t>& values) {
  std::vector<std::string> files;
  for (int i = 0; i < series.files; ++i) {
    dicom_fixtures::Image image;
    image.columns = static_cast<int>(values.size());
    image.rows = 1;
    image.bitsStored = series.bitsStored;
    image.isSigned = series.isSigned;
    image.rescaleIntercept = series.intercept;
    image.rescaleSlope = series.slope;
    // Each file gets its own position along z, so the files are separate planes. As all of them
    // hold the same row, the test may compare whichever plane comes first.
    image.z = static_cast<float>(i);
    image.samples.assign(values.begin(), values.end());
    files.push_back(folder.Path(std::to_string(i) + ".dcm"));
    dicom_fixtures::Save(files.back(), dicom_fixtures::WriteImage(dicom_fixtures::Syntax::kExplicitLittle, image));
  }
  return OpenDICOMs(files);
}

voxel_fixtures::TiffFixture SignedTIFF(int bits) {
  voxel_fixtures::TiffFixture fixture;
  fixture.width = 5, fixture.height = 1, fixture.bits = bits, fixture.format = 2;
  return fixture;
}

// The samples the TIFF fixture writes into the row of SignedTIFF.
std::vector<int64_t> TIFFValues(int bits) {
  // The fixture chooses its own samples, so the expected values are computed with its formula
  // rather than handed to it.
  std::vector<int64_t> values;
  const voxel_fixtures::TiffFixture fixture = SignedTIFF(bits);
  for (int x = 0; x < fixture.width; ++x) {
    values.push_back(static_cast<int64_t>(voxel_fixtures::TiffSampleValue(fixture, 0, x, 0, 0)));
  }
  return values;
}

using Writer = std::function<DataProvider(const Folder&, const std::vector<int64_t>&)>;

// Gives back a function that writes and opens the file later. The settings are captured by copy
// because the function outlives this call; the other four makers do the same.
Writer MRC(int mode) {
  return [mode](const Folder& folder, const std::vector<int64_t>& values) {
    return WriteMRC(folder.Path("a.mrc"), mode, values);
  };
}

Writer NRRD(const std::string& type, int bytes) {
  return [type, bytes](const Folder& folder, const std::vector<int64_t>& values) {
    return WriteNRRD(folder.Path("a.nrrd"), type, bytes, values);
  };
}

Writer NIfTI(int datatype, int bits) {
  return [datatype, bits](const Folder& folder, const std::vector<int64_t>& values) {
    return WriteNIfTI(folder.Path("a.nii"), datatype, bits, values);
  };
}

Writer TIFF(int bits) {
  // The values passed in are not used: a TIFF case must list TIFFValues of the same number of bits
  // to match what is written.
  return [bits](const Folder& folder, const std::vector<int64_t>&) {
    voxel_fixtures::WriteTIFF(folder.Path("a.tif"), SignedTIFF(bits));
    return OpenTIFF(folder.Path("a.tif"));
  };
}

Writer DICOM(const DICOMSeries& series) {
  return
      [series](const Folder& folder, const std::vector<int64_t>& values) { return WriteDICOM(folder, series, values); };
}

// A file of `values` and what they stand for: value x scale + offset (a
// DICOM image's Rescale Slope and Intercept).
struct SignedSourceCase {
  const char* name;
  std::vector<int64_t> values;
  Writer write;
  double scale = 1.0, offset = 0.0;
  double tolerance = 0.0;  // 12-bit samples are stretched onto 16 bits and truncated
};

TEST(SignedSamples, EveryReaderReportsTheSourcesValuesOfWhatItStores) {
  const std::vector<int64_t> int8 = {-128, -100, -1, 0, 1, 127};
  const std::vector<int64_t> int16 = {-32768, -1000, -1, 0, 1, 3000, 32767};
  const std::vector<int64_t> int32 = {-2147483648LL, -70000, -1, 0, 2147483647LL};
  // Shifted by its smallest sample, -2000 is stored as 0; shifted by the least of 16 bits, -32768,
  // it is stored as 30768. Both must map back to -2000 and, with the intercept -1024, to -3024.
  const std::vector<int64_t> ct = {-2000, -1024, -24, 0, 1000, 3071};
  const std::vector<int64_t> twelve = {-2048, -1000, -1, 0, 2047};
  const std::vector<int64_t> unsignedCt = {0, 24, 1024, 4095};
  // One DICOM image shifts by its smallest sample, a series by the least
  // its bits hold; Rescale Slope and Intercept apply to what is shifted back.
  const SignedSourceCase cases[] = {
      {"MRC mode 0", int8, MRC(0)},
      {"MRC mode 1", int16, MRC(1)},
      {"NRRD int8", int8, NRRD("int8", 1)},
      {"NRRD int16", int16, NRRD("short", 2)},
      {"NRRD int32", int32, NRRD("int32", 4)},
      {"NIfTI int8", int8, NIfTI(256, 8)},
      {"NIfTI int16", int16, NIfTI(4, 16)},
      {"NIfTI int32", int32, NIfTI(8, 32)},
      {"TIFF int8", TIFFValues(8), TIFF(8)},
      {"TIFF int16", TIFFValues(16), TIFF(16)},
      {"DICOM signed CT image", ct, DICOM({16, true, "-1024", "1", 1}), 1.0, -1024.0},
      {"DICOM signed CT series", ct, DICOM({16, true, "-1024", "1", 3}), 1.0, -1024.0},
      {"DICOM unsigned CT", unsignedCt, DICOM({16, false, "-1024", "", 1}), 1.0, -1024.0},
      {"DICOM signed, slope 0.5", ct, DICOM({16, true, "10", "0.5", 2}), 0.5, 10.0},
      {"DICOM signed 12-bit", twelve, DICOM({12, true, "", "", 2}), 1.0, 0.0, 1.0 / 16.0},
  };
  for (const SignedSourceCase& c : cases) {
    // A new folder for each case, as the writers use fixed names. It is declared before the
    // provider and so outlives it.
    Folder folder;
    DataProvider provider = c.write(folder, c.values);
    // A series is a plane of `values` per file: the first one is read.
    const glm::ivec3 size(provider.GetSize().x, provider.GetSize().y, 1);
    ASSERT_EQ(size, glm::ivec3(static_cast<int>(c.values.size()), 1, 1)) << c.name;
    const Raster plane = provider.ReadBlock(glm::ivec3(0), size, 0);
    ASSERT_TRUE(plane.Valid()) << c.name;
    const ProjectIO::SampleMapping mapping = provider.GetStoredSampleMapping();
    for (int x = 0; x < size.x; ++x) {
      const double stored = voxel_fixtures::SampleAt(plane, x, 0, 0);
      // With slope 0.5 and intercept 10, the sample 3071 stands for 1545.5. For 12 bits about 16
      // stored steps make one source step, so truncation costs at most 1/16, the tolerance of that
      // case.
      const double source = static_cast<double>(c.values[x]) * c.scale + c.offset;
      EXPECT_NEAR(mapping.ToSource(stored, 0), source, c.tolerance) << c.name << ", sample " << x;
    }
  }
}

TEST(SignedSamples, UnsignedAndPlainSourcesMapOntoThemselves) {
  const std::vector<int64_t> values = {0, 1, 200, 255};
  Folder folder;
  voxel_fixtures::TiffFixture tiff;
  voxel_fixtures::WriteTIFF(folder.Path("u.tif"), tiff);
  // The files share one folder and their providers exist at the same time, so each needs a name of
  // its own; WriteDICOM adds 0.dcm.
  const DataProvider providers[] = {
      WriteMRC(folder.Path("u.mrc"), 6, values),          WriteNRRD(folder.Path("u.nrrd"), "uint16", 2, values),
      WriteNIfTI(folder.Path("u.nii"), 2, 8, values),     OpenTIFF(folder.Path("u.tif")),
      WriteDICOM(folder, {16, false, "", "", 1}, values),
  };
  for (const DataProvider& provider : providers) {
    // A file that was not opened would prove nothing about its mapping, so the width is checked
    // first.
    ASSERT_GT(provider.GetSize().x, 0);
    EXPECT_TRUE(provider.GetStoredSampleMapping().IsIdentity());
  }
  // Floats hold negative values as they are and need no shift even when marked signed; an integer
  // type needs none when its source is unsigned.
  EXPECT_TRUE(SignedSampleMapping(ProjectIO::FLOAT, true).IsIdentity());
  EXPECT_TRUE(SignedSampleMapping(ProjectIO::UINT16, false).IsIdentity());
}

}  // namespace
