/*
 * Guards the multipart record and the last error of a transfer with one mutex, handing out copies
 * so that pool threads hold no reference into them.
 */
#include "aws/s3transferhandle.h"

S3TransferHandle::S3TransferHandle(Direction direction, std::string key, boost::filesystem::path localFile,
                                   std::string contentType)
    : m_direction(direction),
      m_key(std::move(key)),
      m_localFile(std::move(localFile)),
      m_contentType(std::move(contentType)) {}

S3TransferHandle::Parts S3TransferHandle::GetParts() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_parts;
}

void S3TransferHandle::SetParts(Parts parts) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_parts = std::move(parts);
}

void S3TransferHandle::SetPartETag(size_t index, const std::string& etag) {
  std::lock_guard<std::mutex> lock(m_lock);
  // An index beyond the record is ignored; StartMultipart sizes the list before it posts a part.
  if (index < m_parts.etags.size()) m_parts.etags[index] = etag;
}

void S3TransferHandle::SetLastError(const std::string& message, bool worthRetrying) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_lastError = message;
  // Changed together with the message, before S3TransferManager::End publishes the failed status.
  m_worthRetrying = worthRetrying;
}

std::string S3TransferHandle::GetLastError() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_lastError;
}
