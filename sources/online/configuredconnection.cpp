/*
 * Starts from the defaults of ConnectionSettings and overlays the values found in the settings
 * store.
 */
#include "online/configuredconnection.h"

#include "configsettings/configmanager.h"

namespace WebUtils {

// A setting of 0 or less keeps the built-in value.
ConnectionSettings ConnectionSettingsFromConfig() {
  ConnectionSettings settings;
  settings.m_caFile = ConfigManager::GetStringVariable("httpCaFile");
  settings.m_debugTrace = ConfigManager::GetBoolVariable("httpDebugTrace");
  const int maxReplyMiB = ConfigManager::GetIntVariable("httpMaxReplyMiB");
  // Widened before the shift, so that large values do not overflow an int: 4096 MiB becomes
  // 4294967296 bytes.
  if (maxReplyMiB > 0) settings.m_maxReplyBytes = static_cast<uint64_t>(maxReplyMiB) << 20;
  const int deadlineSeconds = ConfigManager::GetIntVariable("httpRequestDeadlineSeconds");
  if (deadlineSeconds > 0) settings.m_deadline = static_cast<uint32_t>(deadlineSeconds);
  const int minimumKiBPerSecond = ConfigManager::GetIntVariable("httpMinimumKiBPerSecond");
  // KiB to bytes, again in 64 bits: a setting of 16 gives 16384.
  if (minimumKiBPerSecond > 0) settings.m_minimumBytesPerSecond = static_cast<uint64_t>(minimumKiBPerSecond) * 1024;
  return settings;
}

}  // namespace WebUtils
