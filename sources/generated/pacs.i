// The PACS client as the front end drives it: the server list, the study
// search and the pull of one study into "TempDCM". The network part of the
// search stays inside: hosts cannot pass a DICOM data set.
%{
#include "pacs/dicomquery.h"
%}

%include "pacs/dicomrecords.h"
%template(DicomServerList) std::vector<DicomServerInfo>;
%template(DicomEntryList) std::vector<DicomEntry>;

%ignore QueryImpl;
%include "pacs/dicomquery.h"
