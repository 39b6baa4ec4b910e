#pragma once
// S3TransferTask: one queued transfer of the storage handler, as the host
// sees it: the two paths, the host's callbacks (not owned, may be null),
// the function that starts it and, while it runs, its handle.
#include <functional>

#include <boost/filesystem/path.hpp>

#include "aws/s3transferhandle.h"

class CSharpCallback;

struct S3TransferTask {
  // Download: the object's name below the user's prefix; upload: the local
  // file.
  boost::filesystem::path sourcePath;
  // Download: the local file; upload: the object's key.
  boost::filesystem::path destinationPath;
  std::function<S3TransferHandlePtr()> StartTransfer;
  CSharpCallback* transferStartedCallback = nullptr;
  CSharpCallback* transferCompletedCallback = nullptr;
  S3TransferHandlePtr transferHandle;
  // Runs that failed and were started again.
  int retries = 0;
  bool isUpload = false;
};
