/*
 * Cuts a role id at its last colon: "a:b:7" gives "7".
 */
#include "aws/awscredentialsource.h"

std::string AwsCredentialSource::UserIdOfRole(const std::string& roleId) {
  const size_t colon = roleId.rfind(':');
  return colon == std::string::npos ? roleId : roleId.substr(colon + 1);
}
