/*
 * Builds a filled session whose values the tests can find by position in a record. The counts
 * agree with each other: 150 + 3 false negatives - 1 false positive = 152, and two of eight
 * regions are 25 percent.
 */
#include "foundation/countingpointmanager/proofsessionfixture.h"

namespace testing_support {

ProofSession FilledProofSession() {
  ProofSession s;
  s.regionsProofed = 2;
  s.regionCount = 8;
  s.falseNegatives = 3;
  s.falsePositives = 1;
  s.currentRegion = 6;
  s.samplingInterval = 4;
  s.originalCount = 150;
  s.finalCount = 152;
  s.predictedTotal = 1200.5f;
  s.proofreadTime = 12.25f;
  s.percentOfVolumeProofed = 25.0f;
  s.sampleMean = 150.0625f;
  s.sampleStdDev = 3.5f;
  s.marginOfError = 7.75f;
  s.regionSize = glm::vec3(1.0f, 2.0f, 3.0f);
  s.boxMin = glm::vec3(-1.0f);
  s.boxMax = glm::vec3(1.0f, 3.0f, 5.0f);
  s.visitedRegions = {2, 6};
  s.regions = {glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 2.0f, 0.0f)};
  s.regionTimes = {{2, 5.0f}, {6, 7.25f}};
  s.regionCounts = {{2, 20}, {6, 19}, {7, 0}};
  return s;
}

}  // namespace testing_support
