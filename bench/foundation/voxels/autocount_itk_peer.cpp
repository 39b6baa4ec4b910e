// The ITK peer of the automatic counting benchmark's filters on the volume
// it wrote, as autocount_compare.py does them with SciPy: the voxels below
// the threshold set to zero, DiscreteGaussianImageFilter (sigma a quarter of
// the kernel, in voxels) on a float image, then the voxels at or above the
// threshold (BinaryThresholdImageFilter) and their distance to the nearest
// voxel below it (SignedMaurerDistanceMapImageFilter, spacing 1), as
// distance_transform_edt measures it. ITK runs on as many threads as the
// process has cores (a taskset narrows them). Prints the seconds of each
// part ("smooth", "edt"), the reading of the file excluded, and the field's
// largest value inside ("inside_max", about the balls' radius).
//
// usage: velquor_autocount_itk_peer VOLUME.raw NX NY NZ THRESHOLD KERNEL
//
// Release build only (see bench/CMakeLists.txt); never run by CI.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include <itkBinaryThresholdImageFilter.h>
#include <itkDiscreteGaussianImageFilter.h>
#include <itkImage.h>
#include <itkImageRegionConstIterator.h>
#include <itkMultiThreaderBase.h>
#include <itkSignedMaurerDistanceMapImageFilter.h>

namespace {

using FloatVolume = itk::Image<float, 3>;
using MaskVolume = itk::Image<uint8_t, 3>;

struct PeerArguments {
  const char* path = nullptr;
  FloatVolume::SizeType size{};
  float threshold = 0.0f;
  float kernel = 0.0f;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The cores this process may run on, so that ITK uses one thread per core
// it can run on rather than per core of the machine.
unsigned AvailableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return unsigned(std::max(1, CPU_COUNT(&set)));
}

std::vector<uint8_t> ReadVoxels(const PeerArguments& arguments) {
  std::vector<uint8_t> voxels(arguments.size[0] * arguments.size[1] * arguments.size[2]);
  std::ifstream(arguments.path, std::ios::binary)
      .read(reinterpret_cast<char*>(voxels.data()), std::streamsize(voxels.size()));
  return voxels;
}

// The voxels as floats, those below the threshold set to zero (x fastest,
// as the file holds them).
FloatVolume::Pointer ThresholdedVolume(const std::vector<uint8_t>& voxels, const PeerArguments& arguments) {
  auto volume = FloatVolume::New();
  volume->SetRegions(FloatVolume::RegionType(arguments.size));
  volume->Allocate();
  const float lowest = arguments.threshold * 255.0f;
  std::transform(voxels.begin(), voxels.end(), volume->GetBufferPointer(),
                 [lowest](uint8_t value) { return float(value) < lowest ? 0.0f : float(value); });
  return volume;
}

FloatVolume::Pointer Smoothed(const FloatVolume::Pointer& volume, float kernel) {
  auto gaussian = itk::DiscreteGaussianImageFilter<FloatVolume, FloatVolume>::New();
  gaussian->SetInput(volume);
  gaussian->SetVariance(double(kernel / 4.0f) * double(kernel / 4.0f));
  gaussian->Update();
  return gaussian->GetOutput();
}

// The map's object is the voxels below the threshold: it measures the
// distance from outside the object to the object's nearest voxel, so a voxel
// at or above the threshold gets the distance to the nearest voxel below it
// (positive, outside being positive), the distance transform's value. The
// other way round it would measure to the boundary's own voxels, one voxel
// short.
FloatVolume::Pointer DistanceInside(const FloatVolume::Pointer& smoothed, float threshold) {
  auto below = itk::BinaryThresholdImageFilter<FloatVolume, MaskVolume>::New();
  below->SetInput(smoothed);
  below->SetLowerThreshold(threshold * 255.0f);
  below->SetUpperThreshold(std::numeric_limits<float>::max());
  below->SetInsideValue(0);
  below->SetOutsideValue(1);
  auto distance = itk::SignedMaurerDistanceMapImageFilter<MaskVolume, FloatVolume>::New();
  distance->SetInput(below->GetOutput());
  distance->SetBackgroundValue(0);
  distance->SetSquaredDistance(false);
  distance->SetUseImageSpacing(true);
  distance->SetInsideIsPositive(false);
  distance->Update();
  return distance->GetOutput();
}

float LargestValue(const FloatVolume::Pointer& field) {
  float largest = 0.0f;
  for (itk::ImageRegionConstIterator<FloatVolume> it(field, field->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
    largest = std::max(largest, it.Get());
  return largest;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s VOLUME.raw NX NY NZ THRESHOLD KERNEL\n", argv[0]);
    return 2;
  }
  PeerArguments arguments;
  arguments.path = argv[1];
  for (unsigned axis = 0; axis < 3; ++axis) arguments.size[axis] = std::strtoul(argv[2 + axis], nullptr, 10);
  arguments.threshold = std::strtof(argv[5], nullptr);
  arguments.kernel = std::strtof(argv[6], nullptr);
  itk::MultiThreaderBase::SetGlobalDefaultNumberOfThreads(AvailableCores());

  const std::vector<uint8_t> voxels = ReadVoxels(arguments);
  const auto started = std::chrono::steady_clock::now();
  const FloatVolume::Pointer smoothed = Smoothed(ThresholdedVolume(voxels, arguments), arguments.kernel);
  const double smoothSeconds = SecondsSince(started);
  const auto distanceStarted = std::chrono::steady_clock::now();
  const FloatVolume::Pointer field = DistanceInside(smoothed, arguments.threshold);
  const double distanceSeconds = SecondsSince(distanceStarted);
  std::printf("smooth %.6f\nedt %.6f\ninside_max %.3f\n", smoothSeconds, distanceSeconds, LargestValue(field));
  return 0;
}
