/*
 * Takes a slice from request to screen in three stages: RequestSlice queues a fetch on the worker,
 * Update runs its completion on the render thread, and the completion ends in Arrive or Fail.
 * Arrive replaces the displayed plane, its corner buffer and its texture together, so Draw does
 * not pair one plane's picture with another's corners. A request does nothing until Init or
 * SetImageFetcher has supplied a fetcher, and Draw shows nothing until SetActive and a first
 * arrival.
 */
#include "projects/dvidgrabber.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>

#include <glm/mat4x4.hpp>

#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "projects/dvidimagefetcher.h"
#include "projects/itransformation.h"
#include "taskmanager/taskmanager.h"

namespace {

std::string ExperimentKey(const ProjectIO::DBAccessor& db, const char* name) {
  return db.GetCurrentExperiment() + "::" + name;
}

// A location of -1 means the linked program has no such active uniform, so the value is skipped.
// glm stores columns first as GL does, hence no transpose.
void SetUniform(NQ::Shader& program, const char* name, const glm::mat4& value) {
  const GLint location = program.GetUniformLocation(name).location;
  if (location != -1) glUniformMatrix4fv(location, 1, GL_FALSE, &value[0][0]);
}

}  // namespace

// The constructor is private, which rules out make_shared. The shared_ptr must exist before
// RequestSlice, whose weak_from_this would otherwise be empty and every arrival dropped.
std::shared_ptr<DVIDGrabber> DVIDGrabber::Create() { return std::shared_ptr<DVIDGrabber>(new DVIDGrabber()); }

DVIDGrabber::DVIDGrabber() : m_db(std::make_shared<ProjectIO::DBAccessor>()), m_tasks(std::make_unique<TaskManager>()) {
  m_tasks->Start(1);
}

DVIDGrabber::~DVIDGrabber() {
  // A running fetch finishes first; pending requests and arrivals are
  // dropped.
  m_tasks->Stop();
  // Names are non-zero only after an arrival; from then on the last owner must let go with the GL
  // context current.
  if (m_texture != 0) glDeleteTextures(1, &m_texture);
  if (m_vertexBuffer != 0) glDeleteBuffers(1, &m_vertexBuffer);
  if (m_indexBuffer != 0) glDeleteBuffers(1, &m_indexBuffer);
}

// Adding 3 and clearing the two low bits rounds up: 5 x 5 gives 25, then 28, while 4 x 4 stays 16.
// Sizes must not be negative, as the cast would wrap them; RequestSlice refuses those first.
size_t DVIDGrabber::BufferBytes(int width, int height) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
  return (bytes + 3) & ~size_t{3};
}

// Only the request is truncated; the plane keeps its fraction, so slanted steps add up. With a
// normal of z 0.6, a centre at z 10 moves to 10.6 (asks for 10), then to 11.2 (asks for 11).
glm::ivec3 DVIDGrabber::FetchCentre(const glm::vec3& centre) { return glm::ivec3(glm::trunc(centre)); }

void DVIDGrabber::Init(std::shared_ptr<ProjectIO::DBAccessor> db) {
  if (db == nullptr) return;
  m_db = std::move(db);
  DVIDConfig config;
  config.server = m_db->GetString(ExperimentKey(*m_db, "dvid_server"));
  config.uuid = m_db->GetString(ExperimentKey(*m_db, "dvid_uuid"));
  config.dataName = m_db->GetString(ExperimentKey(*m_db, "dvid_datatypename"));
  // One non-empty setting is enough to make a fetcher; with none, an earlier fetcher stays in use.
  if (config.server.empty() && config.uuid.empty() && config.dataName.empty()) return;
  m_hasServer = true;
  m_fetcher = MakeDVIDImageFetcher(config);
}

void DVIDGrabber::SetImageFetcher(std::shared_ptr<DVIDImageFetcher> fetcher) { m_fetcher = std::move(fetcher); }

void DVIDGrabber::Update(float) { m_tasks->Update(); }

void DVIDGrabber::RequestSlice(const DVIDSlicePlane& plane) {
  if (plane.width <= 0 || plane.height <= 0 || m_fetcher == nullptr) return;
  // The queued task lives inside the grabber's task manager: a strong
  // reference there would keep the grabber alive for ever.
  std::weak_ptr<DVIDGrabber> self = weak_from_this();
  // The task holds its own reference, so SetImageFetcher can swap the member while a fetch is
  // running.
  std::shared_ptr<DVIDImageFetcher> fetcher = m_fetcher;
  m_tasks->ClearPending();
  // Created empty first, because the work has to capture the task's own pointer to attach a
  // completion once the result is known.
  auto* task = new TaskManager::Task(nullptr);
  *task = TaskManager::Task([task, self, fetcher, plane] {
    auto image = std::make_shared<std::vector<uint8_t>>(BufferBytes(plane.width, plane.height), 0);
    std::string error;
    const bool fetched =
        fetcher->FetchArbitraryImage(plane.width, plane.height, FetchCentre(plane.centre), glm::dvec3(plane.firstAxis),
                                     glm::dvec3(plane.secondAxis), image->data(), 0, false, error);
    // Captures the plane by value: the arrival needs the one this image was fetched for, whatever
    // has been requested since.
    task->SetCompletion([self, plane, image, fetched, error] {
      const std::shared_ptr<DVIDGrabber> grabber = self.lock();
      if (grabber == nullptr) return;
      if (fetched) {
        grabber->Arrive(plane, *image);
      } else {
        grabber->Fail(error);
      }
    });
  });
  m_tasks->AddTask(task);
}

// Steps count from the displayed plane, not from a waiting request: two calls of 1 before an
// arrival both ask for the same plane. Before the first arrival the width is 0 and RequestSlice
// ignores the call.
void DVIDGrabber::MoveSlice(int steps) {
  DVIDSlicePlane plane = m_displayed;
  plane.centre += static_cast<float>(steps) * plane.normal;
  RequestSlice(plane);
}

void DVIDGrabber::MakeTexture() {
  if (m_texture != 0) return;
  glGenTextures(1, &m_texture);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  // The default minifying filter needs mipmaps, which are not made here; without this the texture
  // would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const std::vector<uint8_t> zeros(16, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, 4, 4, 0, GL_RED, GL_UNSIGNED_BYTE, zeros.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Stores three corners in the fetcher's order: top-left, top-right, bottom-left. A 4 x 2 plane at
// the origin along x and y gives (-2,-1), (2,-1) and (-2,1).
void DVIDGrabber::UploadQuad() {
  const DVIDSlicePlane& p = m_displayed;
  const glm::vec3 halfA = 0.5f * static_cast<float>(p.width) * p.firstAxis;
  const glm::vec3 halfB = 0.5f * static_cast<float>(p.height) * p.secondAxis;
  const glm::vec3 corners[3] = {p.centre - halfA - halfB, p.centre + halfA - halfB, p.centre - halfA + halfB};
  const uint16_t indices[3] = {0, 1, 2};
  if (m_vertexBuffer == 0) glGenBuffers(1, &m_vertexBuffer);
  if (m_indexBuffer == 0) glGenBuffers(1, &m_indexBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void DVIDGrabber::Fail(const std::string& reason) {
  ++m_failedFetches;
  if (reason != m_lastFailure) LOG_WARNING("DVID slice not fetched: %s", reason.c_str());
  m_lastFailure = reason;
}

void DVIDGrabber::Arrive(const DVIDSlicePlane& plane, const std::vector<uint8_t>& image) {
  m_lastFailure.clear();
  // Must precede UploadQuad, which reads the corners from m_displayed.
  m_displayed = plane;
  UploadQuad();
  MakeTexture();
  glBindTexture(GL_TEXTURE_2D, m_texture);
  // Rows are exactly `width` bytes: odd widths must not be read as padded.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Respecifies the size as well, so planes of different sizes share one texture name. The padding
  // bytes at the buffer's end are not read.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, plane.width, plane.height, 0, GL_RED, GL_UNSIGNED_BYTE, image.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void DVIDGrabber::Draw(const NQ::Camera& camera, const ITransformation* placement) {
  if (!m_active || m_vertexBuffer == 0 || placement == nullptr) return;
  // A slice has to be visible from both sides. Culling and blending are still off when Draw
  // returns.
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  if (m_program == nullptr)
    m_program = NQ::ShaderManager::GetInstance().GetShader("DvidSlice.fs", "DvidSlice.vs", "GeometryPlane.gs");
  NQ::Shader& program = *m_program;
  program.Use();
  SetUniform(program, "u_WV", camera.GetViewMatrix() * placement->GetTransform());
  SetUniform(program, "u_P", camera.GetProjectionMatrix());
  const GLint texture = program.GetUniformLocation("u_texture").location;
  if (texture != -1) glUniform1i(texture, 0);
  const GLint transform = program.GetUniformLocation("u_textureTransform").location;
  // The halves are integer divisions: a 5 x 4 plane passes 5, 4, 2, 2.
  if (transform != -1)
    glUniform4f(transform, static_cast<float>(m_displayed.width), static_cast<float>(m_displayed.height),
                static_cast<float>(m_displayed.width / 2), static_cast<float>(m_displayed.height / 2));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
  const GLint position = program.m_standard[NQ::Shader::A_POS].location;
  if (position != -1) {
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    // The stride of 12 bytes is one corner of three floats, as UploadQuad packs them.
    glVertexAttribPointer(static_cast<GLuint>(position), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    glDisableVertexAttribArray(static_cast<GLuint>(position));
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}
