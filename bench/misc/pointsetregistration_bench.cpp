// The similarity fit of point pairs beside VTK's landmark transform in
// similarity mode (python3-vtk9), on the same pair counts (4, 20, 99) of
// a random similarity with small noise. Ours is timed by the benchmark
// loop; the peer times 10,000 solves in its own process in the same run
// and its time per solve is reported as the counter "peer_us".
#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "misc/pointsetregistration.h"
#include "support/landmarkpeer.h"
#include "support/pythonoutput.h"

namespace {

std::vector<PointPair> RegistrationBenchPairs(int count) {
  std::mt19937 random(115);
  std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
  std::normal_distribution<float> noise(0.0f, 1e-4f);
  const glm::mat4 truth = glm::translate(glm::mat4(1.0f), glm::vec3(40.0f, -20.0f, 7.0f)) *
                          glm::rotate(glm::mat4(1.0f), 1.1f, glm::normalize(glm::vec3(1.0f, 2.0f, -0.5f))) *
                          glm::scale(glm::mat4(1.0f), glm::vec3(1.7f));
  std::vector<PointPair> pairs;
  for (int i = 0; i < count; ++i) {
    const glm::vec3 a(coordinate(random), coordinate(random), coordinate(random));
    const glm::vec3 b = glm::vec3(truth * glm::vec4(a, 1.0f)) + glm::vec3(noise(random), noise(random), noise(random));
    pairs.emplace_back(a, b);
  }
  return pairs;
}

// Microseconds per solve of the peer over `solves` solves, -1 when it
// could not run.
double PeerMicrosecondsPerSolve(const std::vector<PointPair>& pairs, int solves) {
  std::ostringstream rows;
  rows.precision(9);
  for (const PointPair& pair : pairs)
    rows << pair.first.x << "," << pair.first.y << "," << pair.first.z << "," << pair.second.x << "," << pair.second.y
         << "," << pair.second.z << ";";
  const std::string output = testing_support::Python3Output(
      std::string("import sys, time\n"
                  "rows = [list(map(float, r.split(\",\"))) for r in sys.argv[1].split(\";\") if r]\n") +
          testing_support::kLandmarkPeerSetUp +
          "n = int(sys.argv[2])\n"
      "start = time.perf_counter()\n"
      "for i in range(n):\n"
      "    t.Modified()\n"
      "    t.Update()\n"
      "print(1e6 * (time.perf_counter() - start) / n)\n",
      "\"" + rows.str() + "\" " + std::to_string(solves) + " 2>/dev/null");
  std::istringstream in(output);
  double microseconds = -1.0;
  in >> microseconds;
  return microseconds;
}

void BM_RegisterPointSets(benchmark::State& state) {
  const std::vector<PointPair> pairs = RegistrationBenchPairs(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(RegisterPointSets(pairs));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["peer_us"] = PeerMicrosecondsPerSolve(pairs, 10000);
}
BENCHMARK(BM_RegisterPointSets)->Arg(4)->Arg(20)->Arg(99)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
