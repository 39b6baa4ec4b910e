// The header walk of one DICOM file, for hosts that show a folder's series
// and study details before an import. Reading pixels stays inside: hosts
// import a series through the conversion.
%{
#include "foundation/voxels/readers/dicom/dicomfileinfo.h"
#include "foundation/voxels/readers/dicom/dicomreader.h"
%}

%ignore kDICOMTypeCodes;
%ignore DICOMFileInfo::GetData;
%ignore DICOMFileInfo::GetEncapsulatedFrame;
// The orientation's two columns reach hosts as the vectors they are.
%ignore DICOMFileInfo::m_fvPatientOrientation;
%include "foundation/voxels/readers/dicom/dicomfileinfo.h"
%extend DICOMFileInfo {
  glm::vec3 GetRowDirection() const { return $self->m_fvPatientOrientation[0]; }
  glm::vec3 GetColumnDirection() const { return $self->m_fvPatientOrientation[1]; }
}

// Of the reader only the walk is the host's; the rest decodes planes for
// the conversion.
%nodefaultctor DICOMReader;
%nodefaultdtor DICOMReader;
class DICOMReader {
 public:
  static bool GetDICOMFileInfo(const std::string& path, DICOMFileInfo& info);
};
