/*
 * Builds the parameter texts of three elastix registration stages, ordered from the stiffest
 * transform to the most flexible. Each text is the shared block followed by one stage block, so a
 * key belongs in one or the other, not in both.
 */
#include "foundation/voxels/imageprocessing/registration/elastixparametermaps.h"

namespace {

// Entries every stage shares.
constexpr const char* kElastixCommonEntries =
    "(AutomaticParameterEstimation \"true\")\n"
    "(CheckNumberOfSamples \"true\")\n"
    "(DefaultPixelValue 0)\n"
    "(FinalBSplineInterpolationOrder 3)\n"
    "(FixedImagePyramid \"FixedSmoothingImagePyramid\")\n"
    "(ImageSampler \"RandomCoordinate\")\n"
    "(Interpolator \"LinearInterpolator\")\n"
    "(MaximumNumberOfIterations 256)\n"
    "(MaximumNumberOfSamplingAttempts 8)\n"
    "(MovingImagePyramid \"MovingSmoothingImagePyramid\")\n"
    "(NewSamplesEveryIteration \"true\")\n"
    "(NumberOfResolutions 4)\n"
    "(NumberOfSamplesForExactGradient 4096)\n"
    "(NumberOfSpatialSamples 2048)\n"
    "(Optimizer \"AdaptiveStochasticGradientDescent\")\n"
    "(ResampleInterpolator \"FinalBSplineInterpolator\")\n"
    "(Resampler \"DefaultResampler\")\n"
    "(ResultImageFormat \"mha\")\n"
    "(ResultImagePixelType \"float\")\n"
    "(WriteIterationInfo \"false\")\n"
    "(WriteResultImage \"true\")\n";

constexpr const char* kElastixTranslationEntries =
    "(AutomaticTransformInitialization \"true\")\n"
    "(Metric \"AdvancedMattesMutualInformation\")\n"
    "(Registration \"MultiResolutionRegistration\")\n"
    "(Transform \"TranslationTransform\")\n";

// An affine transform mixes matrix entries with translations, whose unit steps move the image by
// very different amounts; the estimated scales balance them for the optimizer.
constexpr const char* kElastixAffineEntries =
    "(AutomaticScalesEstimation \"true\")\n"
    "(AutomaticTransformInitialization \"true\")\n"
    "(Metric \"AdvancedMattesMutualInformation\")\n"
    "(Registration \"MultiResolutionRegistration\")\n"
    "(Transform \"AffineTransform\")\n";

// The schedule holds one factor per resolution, so it must stay in step with NumberOfResolutions 4
// in the shared block: times the final spacing of 10, the grid goes 28.03, 19.88, 14.1, 10. The
// weights pair with the metrics by position, 0 being the mutual information.
constexpr const char* kElastixBSplineEntries =
    "(FinalGridSpacingInPhysicalUnits 10)\n"
    "(GridSpacingSchedule 2.803221 1.988100 1.410000 1.000000)\n"
    "(Metric \"AdvancedMattesMutualInformation\" \"TransformBendingEnergyPenalty\")\n"
    "(Metric0Weight 1.0)\n"
    "(Metric1Weight 1.0)\n"
    "(Registration \"MultiMetricMultiResolutionRegistration\")\n"
    "(Transform \"BSplineTransform\")\n";

}  // namespace

std::vector<ElastixParameterMaps::Stage> ElastixParameterMaps::DefaultStages() {
  // The shared block ends in a newline, which keeps the first stage entry on its own line.
  return {{"translation.txt", std::string(kElastixCommonEntries) + kElastixTranslationEntries},
          {"affine.txt", std::string(kElastixCommonEntries) + kElastixAffineEntries},
          {"bspline.txt", std::string(kElastixCommonEntries) + kElastixBSplineEntries}};
}
