// The user's cloud storage and cloud machines as the hosts see them: the
// S3, EC2 and SSM handlers the Core hands out, the queued transfer record,
// the listing map and the instance list. The signing layer, the clients and
// the transfer pool stay on the engine side.
%{
#include "aws/ec2handler.h"
#include "aws/s3handler.h"
#include "aws/s3transfertask.h"
#include "aws/ssmhandler.h"
%}

%include <std_map.i>

// Hosts get the handlers from the Core; the credentials come from the
// sign-in, not from the hosts.
%nodefaultctor S3Handler;
%nodefaultctor EC2Handler;
%nodefaultctor SSMHandler;
%ignore S3Handler::S3Handler;
%ignore EC2Handler::EC2Handler;
%ignore SSMHandler::SSMHandler;
%ignore S3Handler::kBucket;

// The transfer record: its paths as text; the start function and the
// running handle stay inside.
%ignore S3TransferTask::sourcePath;
%ignore S3TransferTask::destinationPath;
%ignore S3TransferTask::StartTransfer;
%ignore S3TransferTask::transferHandle;
%ignore S3TransferTask::isUpload;
%extend S3TransferTask {
  std::string GetSourcePath() const { return $self->sourcePath.string(); }
  std::string GetDestinationPath() const { return $self->destinationPath.string(); }
}

#ifdef SWIGPYTHON
%feature("flatnested") EC2Handler::InstanceDetails;
#endif

%template(StringToSizeMap) std::map<std::string, unsigned long long>;

%include "aws/s3transfertask.h"
%include "aws/s3handler.h"
%include "aws/ec2handler.h"
%include "aws/ssmhandler.h"

%template(InstanceDetailsList) std::vector<EC2Handler::InstanceDetails>;
