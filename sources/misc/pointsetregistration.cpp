#include "misc/pointsetregistration.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace {

template <int N>
using SquareMatrix = std::array<std::array<double, N>, N>;

constexpr int kRegistrationMinimumPairs = 3;
constexpr double kRegistrationCollinearRatio = 1e-6;
constexpr int kRegistrationJacobiSweeps = 64;
// Off-diagonal weight, relative to the whole matrix's, at which the
// rotations stop: far below what single-precision results can show.
constexpr double kRegistrationJacobiTolerance = 1e-26;

// Cyclic Jacobi on a symmetric matrix: `a` ends diagonal (its eigenvalues)
// and the columns of `vectors` are the matching eigenvectors.
template <int N>
void JacobiEigenRegistration(SquareMatrix<N>& a, SquareMatrix<N>& vectors) {
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) vectors[i][j] = i == j ? 1.0 : 0.0;
  double norm = 0.0;
  for (int p = 0; p < N; ++p)
    for (int q = 0; q < N; ++q) norm += a[p][q] * a[p][q];
  for (int sweep = 0; sweep < kRegistrationJacobiSweeps; ++sweep) {
    double offDiagonal = 0.0;
    for (int p = 0; p < N; ++p)
      for (int q = p + 1; q < N; ++q) offDiagonal += a[p][q] * a[p][q];
    if (offDiagonal <= kRegistrationJacobiTolerance * norm) return;
    for (int p = 0; p < N; ++p) {
      for (int q = p + 1; q < N; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        for (int k = 0; k < N; ++k) {
          const double akp = a[k][p];
          const double akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < N; ++k) {
          const double apk = a[p][k];
          const double aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < N; ++k) {
          const double vkp = vectors[k][p];
          const double vkq = vectors[k][q];
          vectors[k][p] = c * vkp - s * vkq;
          vectors[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
}

struct CentredRegistrationSums {
  glm::dvec3 firstCentroid{0.0};
  glm::dvec3 secondCentroid{0.0};
  double firstSpread = 0.0;   // sum of squared distances from the centroid
  double secondSpread = 0.0;
  SquareMatrix<3> cross{};    // cross[i][j] = sum of a_i b_j, centred
};

CentredRegistrationSums SumCentredPairs(const std::vector<PointPair>& pairs) {
  CentredRegistrationSums sums;
  for (const PointPair& pair : pairs) {
    sums.firstCentroid += glm::dvec3(pair.first);
    sums.secondCentroid += glm::dvec3(pair.second);
  }
  const double count = static_cast<double>(pairs.size());
  sums.firstCentroid /= count;
  sums.secondCentroid /= count;
  for (const PointPair& pair : pairs) {
    const glm::dvec3 a = glm::dvec3(pair.first) - sums.firstCentroid;
    const glm::dvec3 b = glm::dvec3(pair.second) - sums.secondCentroid;
    sums.firstSpread += glm::dot(a, a);
    sums.secondSpread += glm::dot(b, b);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) sums.cross[i][j] += a[i] * b[j];
  }
  return sums;
}

struct RegistrationTurn {
  glm::dquat rotation{1.0, 0.0, 0.0, 0.0};
  // The cross-covariance's two largest singular values. The form's
  // eigenvalues are s1+s2+s3, s1-s2-s3, -s1+s2-s3 and -s1-s2+s3 (s3 taking
  // the sign of the determinant), so the largest plus the second gives
  // 2 s1 and the largest plus the third 2 s2.
  double firstSingular = 0.0;
  double secondSingular = 0.0;
};

// The unit quaternion (w, x, y, z) of the rotation taking the centred
// first points best onto the centred second points.
RegistrationTurn BestRotationOf(const SquareMatrix<3>& s) {
  SquareMatrix<4> n{};
  n[0][0] = s[0][0] + s[1][1] + s[2][2];
  n[1][1] = s[0][0] - s[1][1] - s[2][2];
  n[2][2] = -s[0][0] + s[1][1] - s[2][2];
  n[3][3] = -s[0][0] - s[1][1] + s[2][2];
  n[0][1] = n[1][0] = s[1][2] - s[2][1];
  n[0][2] = n[2][0] = s[2][0] - s[0][2];
  n[0][3] = n[3][0] = s[0][1] - s[1][0];
  n[1][2] = n[2][1] = s[0][1] + s[1][0];
  n[1][3] = n[3][1] = s[2][0] + s[0][2];
  n[2][3] = n[3][2] = s[1][2] + s[2][1];
  SquareMatrix<4> vectors{};
  JacobiEigenRegistration<4>(n, vectors);
  std::array<int, 4> order = {0, 1, 2, 3};
  std::sort(order.begin(), order.end(), [&n](int x, int y) { return n[x][x] > n[y][y]; });
  const int best = order[0];
  RegistrationTurn turn;
  turn.rotation = glm::normalize(glm::dquat(vectors[0][best], vectors[1][best], vectors[2][best], vectors[3][best]));
  turn.firstSingular = 0.5 * (n[best][best] + n[order[1]][order[1]]);
  turn.secondSingular = 0.5 * (n[best][best] + n[order[2]][order[2]]);
  return turn;
}

}  // namespace

std::optional<glm::mat4> RegisterPointSets(const std::vector<PointPair>& pairs) {
  if (pairs.size() < kRegistrationMinimumPairs) return std::nullopt;
  const CentredRegistrationSums sums = SumCentredPairs(pairs);
  if (sums.firstSpread <= 0.0 || sums.secondSpread <= 0.0) return std::nullopt;
  const RegistrationTurn turn = BestRotationOf(sums.cross);
  if (!(turn.firstSingular > 0.0 && turn.secondSingular >= kRegistrationCollinearRatio * turn.firstSingular))
    return std::nullopt;
  const double scale = std::sqrt(sums.secondSpread / sums.firstSpread);
  const glm::dmat4 rotation = glm::mat4_cast(turn.rotation);
  const glm::dmat4 result = glm::translate(glm::dmat4(1.0), sums.secondCentroid) * rotation *
                            glm::scale(glm::dmat4(1.0), glm::dvec3(scale)) *
                            glm::translate(glm::dmat4(1.0), -sums.firstCentroid);
  return glm::mat4(result);
}
