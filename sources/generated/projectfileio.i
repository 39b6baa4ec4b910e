// The project metadata database as hosts see it: a project's accessor with
// its experiments and its text and number values. Hosts receive accessors
// from the engine's project objects; opening, packing, raw bytes (which
// neither host carries losslessly), iterators and the vector, raster and
// JSON values stay engine-side.
%{
#include "projectfileio/dbaccessor.h"
%}

%ignore ProjectIO::DBAccessor::kMaxKeyBytes;
%ignore ProjectIO::DBAccessor::Open;
%ignore ProjectIO::DBAccessor::Create;
%ignore ProjectIO::DBAccessor::Pack;
%ignore ProjectIO::DBAccessor::Get;
%ignore ProjectIO::DBAccessor::Put;
%ignore ProjectIO::DBAccessor::Delete;
%ignore ProjectIO::DBAccessor::MakeExperimentKey;
%ignore ProjectIO::DBAccessor::GetUInt64;
%ignore ProjectIO::DBAccessor::PutUInt64;
%ignore ProjectIO::DBAccessor::GetVec3OrDefault;
%ignore ProjectIO::DBAccessor::GetExperimentVec3OrDefault;
%ignore ProjectIO::DBAccessor::PutVec3;
%ignore ProjectIO::DBAccessor::PutIVec4;
%ignore ProjectIO::DBAccessor::GetVec4ListOrDefault;
%ignore ProjectIO::DBAccessor::GetVec4List;
%ignore ProjectIO::DBAccessor::PutVec4List;
%ignore ProjectIO::DBAccessor::GetJSON;
%ignore ProjectIO::DBAccessor::PutJSON;
%ignore ProjectIO::DBAccessor::GetRaster;

%include "projectfileio/dbaccessor.h"

// Strings are the one record type a host stores by itself.
%template(PutRecord) ProjectIO::DBAccessor::PutRecord<std::string>;
