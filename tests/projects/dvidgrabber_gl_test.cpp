// The DVID slice view against a loopback server answering the plane
// requests, with textures made in a hidden GL context.
#include "projects/dvidgrabber.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "online/connectionsettings.h"
#include "online/webservice.h"
#include "projects/dvidimagefetcher.h"
#include "support/glcontext.h"
#include "support/logcapture.h"
#include "support/scriptserver.h"
#include "support/dvidfixture.h"
#include "support/tempfolder.h"

namespace {

const char* const kScript = VELQUOR_TESTS_SOURCE_DIR "/projects/dvid_fixture_server.py";

class DVIDGrabberTest : public testing::Test {
 protected:
  // One context for the suite: the grabbers of every test make their
  // textures in it.
  static void SetUpTestSuite() { s_context = new testing_support::HiddenGLContext; }
  static void TearDownTestSuite() {
    delete s_context;
    s_context = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(s_context->Valid());
    ASSERT_EQ(m_server.Numbers().size(), 1u) << "the fixture server did not start";
    WebUtils::Service::GetInstance().Init(2, WebUtils::ConnectionSettings(2, 10));
    m_config.server = "http://127.0.0.1:" + std::to_string(m_server.Numbers()[0]);
    m_config.uuid = "a1b2";
    m_config.dataName = "grayscale";
    m_grabber->SetImageFetcher(MakeDVIDImageFetcher(m_config));
  }
  void TearDown() override { WebUtils::Service::GetInstance().Free(); }

  std::vector<std::string> Requests() const { return testing_support::DVIDFixtureRequests(m_folder.Path()); }
  bool UpdateUntil(const std::function<bool()>& done) {
    return testing_support::UpdateDVIDGrabberUntil(*m_grabber, done);
  }
  static DVIDSlicePlane Plane(int side, const glm::vec3& centre) {
    DVIDSlicePlane plane;
    plane.centre = centre;
    plane.normal = glm::vec3(0, 0, 1);
    plane.width = plane.height = side;
    plane.firstAxis = glm::vec3(1, 0, 0);
    plane.secondAxis = glm::vec3(0, 1, 0);
    return plane;
  }

  static testing_support::HiddenGLContext* s_context;
  testing_support::TempFolder m_folder;
  testing_support::ScriptServer m_server{kScript, m_folder.Path().string(), 1};
  std::shared_ptr<DVIDGrabber> m_grabber = DVIDGrabber::Create();
  DVIDConfig m_config;  // the fixture server's
};

testing_support::HiddenGLContext* DVIDGrabberTest::s_context = nullptr;

TEST_F(DVIDGrabberTest, AnOddWidthPlaneArrivesAsATextureOfExactRows) {
  EXPECT_EQ(DVIDGrabber::BufferBytes(509, 509), 259084u);
  m_grabber->RequestSlice(Plane(509, glm::vec3(100, 100, 50)));
  ASSERT_TRUE(UpdateUntil([&] { return m_grabber->GetDisplayedPlane().width == 509; }));
  ASSERT_NE(m_grabber->GetTexture(), 0u);
  std::vector<uint8_t> pixels(509 * 509, 0);
  glBindTexture(GL_TEXTURE_2D, m_grabber->GetTexture());
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 509);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  for (int y = 0; y < 509; ++y)
    for (int x = 0; x < 509; ++x)
      ASSERT_EQ(pixels[static_cast<size_t>(y * 509 + x)], (x + 2 * y + 50) % 256) << x << ", " << y;
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4) << "the unpack alignment is put back";
}

TEST_F(DVIDGrabberTest, MovingTheSliceStepsAlongItsNormal) {
  m_grabber->RequestSlice(Plane(8, glm::vec3(100, 100, 50)));
  ASSERT_TRUE(UpdateUntil([&] { return m_grabber->GetDisplayedPlane().width == 8; }));
  m_grabber->MoveSlice(3);
  ASSERT_TRUE(UpdateUntil([&] { return m_grabber->GetDisplayedPlane().centre.z == 53.0f; }));
  EXPECT_EQ(m_grabber->GetDisplayedPlane().centre, glm::vec3(100, 100, 53));
  EXPECT_NE(Requests().back().find("/arb/96.000000_96.000000_53.000000/"), std::string::npos) << Requests().back();
}

TEST_F(DVIDGrabberTest, RequestsMadeWhileAFetchRunsLeadToOneMoreFetchForTheLast) {
  m_folder.WriteFile("delay", "0.5");
  m_grabber->RequestSlice(Plane(4, glm::vec3(10, 10, 1)));
  ASSERT_TRUE(UpdateUntil([&] { return Requests().size() == 1; }));
  for (int z : {2, 3, 4}) m_grabber->RequestSlice(Plane(4, glm::vec3(10, 10, static_cast<float>(z))));
  ASSERT_TRUE(UpdateUntil([&] { return m_grabber->GetDisplayedPlane().centre.z == 4.0f; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  m_grabber->Update(0.0f);
  EXPECT_EQ(Requests().size(), 2u);
  EXPECT_EQ(m_grabber->GetDisplayedPlane().centre.z, 4.0f);
}

TEST_F(DVIDGrabberTest, CentresAreTruncatedAndFailuresChangeNothingShown) {
  EXPECT_EQ(DVIDGrabber::FetchCentre(glm::vec3(10.9f, -3.7f, 0.2f)), glm::ivec3(10, -3, 0));
  DVIDSlicePlane skew = Plane(4, glm::vec3(5));
  skew.secondAxis = glm::normalize(glm::vec3(1, 1, 0));
  m_grabber->RequestSlice(skew);
  ASSERT_TRUE(UpdateUntil([&] { return m_grabber->GetFailedFetchCount() == 1; }));
  EXPECT_EQ(m_grabber->GetDisplayedPlane().width, 0);
  EXPECT_TRUE(Requests().empty()) << "axes that are not perpendicular are not sent";

  DVIDConfig wrong;
  wrong.server = "http://127.0.0.1:" + std::to_string(m_server.Numbers()[0]) + "/nothing";
  m_grabber->SetImageFetcher(MakeDVIDImageFetcher(wrong));
  m_grabber->RequestSlice(Plane(4, glm::vec3(5)));
  ASSERT_TRUE(UpdateUntil([&] { return m_grabber->GetFailedFetchCount() == 2; }));
  EXPECT_EQ(m_grabber->GetDisplayedPlane().width, 0);
}

// A held trigger asks for a plane every frame: a server that is down must
// not add a line for each.
TEST_F(DVIDGrabberTest, AFailureRepeatedEveryFrameIsLoggedOnceUntilAPlaneArrives) {
  testing_support::LogCapture log;
  const auto loggedFailures = [&] {
    const std::vector<std::string> calls = log.Calls();
    const auto isFailure = [](const std::string& call) {
      return call.find("DVID slice not fetched") != std::string::npos;
    };
    return std::count_if(calls.begin(), calls.end(), isFailure);
  };
  DVIDConfig down;
  down.server = "http://127.0.0.1:1";
  down.uuid = "a1b2";
  down.dataName = "grayscale";
  const std::shared_ptr<DVIDImageFetcher> working = MakeDVIDImageFetcher(m_config);
  m_grabber->SetImageFetcher(MakeDVIDImageFetcher(down));
  for (int z = 1; z <= 3; ++z) {
    m_grabber->RequestSlice(Plane(4, glm::vec3(5, 5, static_cast<float>(z))));
    ASSERT_TRUE(UpdateUntil([&] { return m_grabber->GetFailedFetchCount() == z; }));
  }
  EXPECT_EQ(loggedFailures(), 1) << log.Text();
  EXPECT_TRUE(log.Contains("grayscale at node a1b2 of http://127.0.0.1:1: Couldn't connect to server")) << log.Text();

  m_grabber->SetImageFetcher(working);
  m_grabber->RequestSlice(Plane(4, glm::vec3(5)));
  ASSERT_TRUE(UpdateUntil([&] { return m_grabber->GetDisplayedPlane().width == 4; }));
  m_grabber->SetImageFetcher(MakeDVIDImageFetcher(down));
  m_grabber->RequestSlice(Plane(4, glm::vec3(6)));
  ASSERT_TRUE(UpdateUntil([&] { return m_grabber->GetFailedFetchCount() == 4; }));
  EXPECT_EQ(loggedFailures(), 2) << "the server went down again after a plane arrived";
}

TEST_F(DVIDGrabberTest, WithoutServerSettingsRequestsAreIgnored) {
  std::shared_ptr<DVIDGrabber> fresh = DVIDGrabber::Create();
  fresh->RequestSlice(Plane(4, glm::vec3(5)));
  fresh->Init(std::make_shared<ProjectIO::DBAccessor>());
  EXPECT_FALSE(fresh->HasServer());
  fresh->RequestSlice(Plane(4, glm::vec3(5)));
  m_grabber->RequestSlice(Plane(0, glm::vec3(5)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  fresh->Update(0.0f);
  m_grabber->Update(0.0f);
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(fresh->GetDisplayedPlane().width, 0);
}

}  // namespace
