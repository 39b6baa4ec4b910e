// The similarity fit of point pairs: recovered transforms of known
// similarities; VTK's landmark transform in similarity mode (python3-vtk9)
// as the peer on noisy random pairs and on a mirrored set; the sets that
// leave the fit undetermined are refused.
#include "misc/pointsetregistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include "support/landmarkpeer.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

glm::vec3 RegistrationTestPoint(const glm::mat4& m, const glm::vec3& p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// The pairs fit the transform without error apart from rounding, so a correct fit has to give that
// same transform back.
std::vector<PointPair> RegistrationPairsThrough(const glm::mat4& transform, const std::vector<glm::vec3>& firsts) {
  std::vector<PointPair> pairs;
  for (const glm::vec3& first : firsts) pairs.emplace_back(first, RegistrationTestPoint(transform, first));
  return pairs;
}

std::vector<glm::vec3> RandomRegistrationPoints(std::mt19937& random, int count, float spread) {
  std::uniform_real_distribution<float> coordinate(-spread, spread);
  std::vector<glm::vec3> points;
  for (int i = 0; i < count; ++i) points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
  return points;
}

// The tolerance is absolute for entries up to 1 and relative above that: with 1e-2, an expected
// shift of 50 may be off by 0.5. Without this, large shifts would fail on float rounding alone.
void ExpectRegistrationMatrixNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(actual[c][r], expected[c][r], tolerance * std::max(1.0f, std::abs(expected[c][r])))
          << "column " << c << " row " << r;
}

// The 4 x 4 matrix of VTK's landmark transform (similarity mode) for the
// pairs, column-major like GLM; empty when the peer could not run.
std::vector<double> PeerLandmarkRegistration(const std::vector<PointPair>& pairs) {
  // Declared first, so the folder object lives until the function returns and outlasts the Python
  // run that reads the file.
  testing_support::TempFolder folder;
  std::ostringstream text;
  // Nine significant digits carry any float through text and back unchanged, so the peer fits
  // exactly the same points.
  text.precision(9);
  for (const PointPair& pair : pairs)
    text << pair.first.x << " " << pair.first.y << " " << pair.first.z << " " << pair.second.x << " "
         << pair.second.y << " " << pair.second.z << "\n";
  const std::string path = folder.WriteFile("pairs.txt", text.str()).string();
  // The script reads six numbers a row, first point then second. Its print loop has the column
  // outside and the row inside, which gives GLM's element order. Python's error output is
  // discarded, so a failed run shows only as missing numbers.
  const std::string output = testing_support::Python3Output(
      std::string("import sys\n"
                  "rows = [list(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]\n") +
          testing_support::kLandmarkPeerSetUp +
          "t.Update()\n"
      "m = t.GetMatrix()\n"
      "print(\" \".join(\"%.12g\" % m.GetElement(r, c) for c in range(4) for r in range(4)))\n",
      path + " 2>/dev/null");
  std::istringstream in(output);
  std::vector<double> values;
  for (double value = 0.0; in >> value;) values.push_back(value);
  // Anything but sixteen numbers counts as no answer; the callers assert on the size before they
  // index the result.
  return values.size() == 16 ? values : std::vector<double>{};
}

// Draws a turn, a shift of up to 100 along each axis and a scale from 0.5 to 3. The scale stays
// positive, so the result never mirrors, and the quaternion is normalized because only a unit one
// gives a pure rotation.
glm::mat4 RandomRegistrationSimilarity(std::mt19937& random) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> scale(0.5f, 3.0f);
  const glm::quat turn = glm::normalize(glm::quat(unit(random), unit(random), unit(random), unit(random)));
  const glm::vec3 shift(100.0f * unit(random), 100.0f * unit(random), 100.0f * unit(random));
  // The rightmost factor acts first: scale, then turn, then shift, so the shift itself is neither
  // scaled nor turned.
  return glm::translate(glm::mat4(1.0f), shift) * glm::mat4_cast(turn) * glm::scale(glm::mat4(1.0f), glm::vec3(scale(random)));
}

TEST(PointSetRegistrationTest, RecoversKnownTransformsExactly) {
  // The five points do not lie in one plane, and their centroid (0.4, 0.6, 0.8) is off the origin,
  // so a fit that forgot to centre the points would show.
  const std::vector<glm::vec3> firsts = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {1, 1, 1}};
  const glm::mat4 shift = glm::translate(glm::mat4(1.0f), glm::vec3(4.0f, -2.5f, 7.0f));
  const std::optional<glm::mat4> moved = RegisterPointSets(RegistrationPairsThrough(shift, firsts));
  ASSERT_TRUE(moved.has_value());
  ExpectRegistrationMatrixNear(*moved, shift, 1e-6f);

  // Scaled by 2 about the first set's centroid: scale 2, no turn.
  glm::vec3 centroid(0.0f);
  for (const glm::vec3& p : firsts) centroid += p / static_cast<float>(firsts.size());
  // Moves the centroid to the origin, doubles, and moves it back. The centroid stays put, which
  // leaves a shift of c - 2c = (-0.4, -0.6, -0.8) in the last column.
  const glm::mat4 doubled = glm::translate(glm::mat4(1.0f), centroid) * glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)) *
                            glm::translate(glm::mat4(1.0f), -centroid);
  const std::optional<glm::mat4> scaled = RegisterPointSets(RegistrationPairsThrough(doubled, firsts));
  ASSERT_TRUE(scaled.has_value());
  ExpectRegistrationMatrixNear(*scaled, doubled, 1e-5f);

  // A turn of more than half a revolution is told from its short way round.
  const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), 2.8f, glm::normalize(glm::vec3(1.0f, -2.0f, 0.5f)));
  const std::optional<glm::mat4> rotated = RegisterPointSets(RegistrationPairsThrough(turned, firsts));
  ASSERT_TRUE(rotated.has_value());
  ExpectRegistrationMatrixNear(*rotated, turned, 1e-5f);
}

TEST(PointSetRegistrationTest, AgreesWithTheLandmarkPeerOnNoisyRandomSimilarities) {
  // One seeded generator runs through all three counts, so each round's data depends on the draws
  // before it; reordering the counts changes the data.
  std::mt19937 random(1145);
  std::normal_distribution<float> noise(0.0f, 1e-4f);
  for (const int count : {4, 20, 99}) {
    SCOPED_TRACE(count);
    const glm::mat4 truth = RandomRegistrationSimilarity(random);
    std::vector<PointPair> pairs = RegistrationPairsThrough(truth, RandomRegistrationPoints(random, count, 10.0f));
    // Only the second points are disturbed, so no similarity fits exactly and the least-squares
    // answer itself is put to the test.
    for (PointPair& pair : pairs) pair.second += glm::vec3(noise(random), noise(random), noise(random));
    const std::optional<glm::mat4> ours = RegisterPointSets(pairs);
    ASSERT_TRUE(ours.has_value());
    // The bound against the truth is loose because the noise moves the best fit away from it. The
    // bound against the peer below is far tighter, as both fit the same noisy pairs.
    ExpectRegistrationMatrixNear(*ours, truth, 1e-2f);
    const std::vector<double> peer = PeerLandmarkRegistration(pairs);
    ASSERT_EQ(peer.size(), 16u) << "python3-vtk9 did not answer";
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR((*ours)[i / 4][i % 4], peer[i], 1e-5 * std::max(1.0, std::abs(peer[i]))) << "element " << i;
  }
}

// Second points are the first with x negated: the answer is a proper turn
// (determinant +1), the same as the peer's.
TEST(PointSetRegistrationTest, AnswersAMirroredSetWithTheBestTurn) {
  std::mt19937 random(7);
  std::vector<PointPair> pairs;
  // The map that fits these pairs exactly is a reflection with determinant -1, which a similarity
  // without mirroring cannot reach.
  for (const glm::vec3& p : RandomRegistrationPoints(random, 12, 5.0f)) pairs.emplace_back(p, glm::vec3(-p.x, p.y, p.z));
  const std::optional<glm::mat4> ours = RegisterPointSets(pairs);
  ASSERT_TRUE(ours.has_value());
  // For a turn with a uniform scale the determinant is the scale cubed, so 1 rules out a mirror
  // and also says the scale is 1, as both sets have the same spread.
  EXPECT_NEAR(glm::determinant(glm::mat3(*ours)), 1.0f, 1e-4f);
  const std::vector<double> peer = PeerLandmarkRegistration(pairs);
  ASSERT_EQ(peer.size(), 16u) << "python3-vtk9 did not answer";
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR((*ours)[i / 4][i % 4], peer[i], 1e-5 * std::max(1.0, std::abs(peer[i]))) << "element " << i;
}

TEST(PointSetRegistrationTest, RefusesSetsThatLeaveTheFitOpen) {
  const glm::vec3 a(1, 2, 3);
  // In order: no pairs; two pairs sharing one second point; all first points equal; all second
  // points equal; and points on one line, where any spin about that line fits equally well.
  const std::vector<std::vector<PointPair>> refused = {
      {},
      {{a, a}, {a + glm::vec3(1, 0, 0), a}},
      {{a, {0, 0, 0}}, {a, {1, 0, 0}}, {a, {0, 1, 0}}, {a, {0, 0, 1}}},
      {{{0, 0, 0}, a}, {{1, 0, 0}, a}, {{0, 1, 0}, a}, {{0, 0, 1}, a}},
      {{{0, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{2, 0, 0}, {0, 2, 0}}, {{5, 0, 0}, {0, 5, 0}}},
  };
  for (size_t i = 0; i < refused.size(); ++i) EXPECT_FALSE(RegisterPointSets(refused[i]).has_value()) << "set " << i;
}

}  // namespace
