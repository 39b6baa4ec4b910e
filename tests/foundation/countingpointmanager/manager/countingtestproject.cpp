/*
 * Gives the project's transformation its bounding box, from -10 to 10 on each axis.
 */
#include "foundation/countingpointmanager/manager/countingtestproject.h"

namespace testing_support {

CountingTestProject::CountingTestProject() {
  m_transformation.SetBoundingBox(BoundingBox{glm::vec3(-10.0f), glm::vec3(10.0f)});
}

}  // namespace testing_support
