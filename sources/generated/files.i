// The file layer and the small codecs, for both hosts: files on disk and
// in memory, file handles, wildcards, IPv4 text, base64 and SHA-256.
%{
#include "nqframework/nqfilesystem/nqfile.h"
#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqfilesystem/nqmemoryfilebase.h"
#include "nqframework/nqfilesystem/nqmemoryfile.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"
#include "misc/base64.h"
#include "misc/filehelpers/sha256.h"
#include "misc/filehelpers/stringutils.h"
#include "misc/wildcards.h"
%}

%include <typemaps.i>

// Wide text stays inside the engine.
%ignore Write(const wchar_t*, size_t);
// The const overloads duplicate the writable ones for a host; FileHandle
// has GetPointerConst for them.
%ignore NQ::IFile::GetPointer() const;
%ignore NQ::MemoryFileBase::GetPointer() const;
// Adopting memory needs a block from the engine's C heap, which no host
// has.
%ignore NQ::MemoryFileAppenable::MemoryFileAppenable(char*, size_t);
// Length-prefixed strings and lines fill a caller's string in place, which
// neither host can hand over; records are read engine-side.
%ignore NQ::FileHandle::ReadString;
%ignore NQ::FileHandle::ReadLine;
// The star-span forms return pointers into the caller's text.
%ignore WildCmp(const char*, const char*, unsigned int, const char*&, const char*&);
%ignore WildDigit(const char*, const char*, int, const char*&, const char*&);
%ignore SHA256::transform;

// Typed reads hand the value back as an output.
%apply bool& OUTPUT { bool& value };
%apply signed char& OUTPUT { int8_t& value };
%apply short& OUTPUT { int16_t& value };
%apply unsigned short& OUTPUT { uint16_t& value };
%apply int& OUTPUT { int32_t& value };
%apply unsigned int& OUTPUT { uint32_t& value };
%apply long long& OUTPUT { int64_t& value };
%apply unsigned long long& OUTPUT { uint64_t& value };
%apply float& OUTPUT { float& value };
%apply double& OUTPUT { double& value };

#ifdef SWIGCSHARP
// A handle owns its file from construction: the proxy lets go of it.
%typemap(csin) NQ::IFile* file "$csclassname.swigRelease($csinput)"
// Byte buffers are the host's memory (pinned arrays or unmanaged blocks),
// passed by address.
%apply void* VOID_INT_PTR {
  char* destination, const char* data, const char* memory, const unsigned char* message,
  unsigned char* digest,
  char* GetPointer, const char* GetPointerConst
};
// Decoded bytes may hold zeros, which a host string cannot carry: the
// front end decodes base64 itself.
%ignore Base64Decode;
%apply void* VOID_INT_PTR { const unsigned char* data };
// A null buffer holds no bytes: one given with a length (or a digest's 32)
// is refused before the engine reads or writes through it.
%typemap(check, canthrow=1) (char* destination, size_t size), (const char* data, size_t size),
    (const char* memory, size_t size), (const char* data, size_t length),
    (const unsigned char* data, unsigned int length), (const unsigned char* message, unsigned int length) %{
  if (!$1 && $2 != 0) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "a null buffer with a length", 0);
    return $null;
  }
%}
%typemap(check, canthrow=1) unsigned char* digest %{
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "a null buffer with a length", 0);
    return $null;
  }
%}
#endif

#ifdef SWIGPYTHON
%include <pybuffer.i>
%apply SWIGTYPE* DISOWN { NQ::IFile* file };
// Buffers are objects with the buffer protocol; their length is the size.
%define %host_buffer(KIND, TYPEMAP)
KIND(TYPEMAP);
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) (TYPEMAP) {
  $1 = PyObject_CheckBuffer($input) ? 1 : 0;
}
%enddef
%host_buffer(%pybuffer_mutable_binary, %arg(char* destination, size_t size));
%host_buffer(%pybuffer_binary, %arg(const char* data, size_t size));
%host_buffer(%pybuffer_binary, %arg(const char* data, size_t length));
%host_buffer(%pybuffer_binary, %arg(const unsigned char* data, unsigned int length));
%host_buffer(%pybuffer_binary, %arg(const unsigned char* message, unsigned int length));
// A no-copy file views the object's own memory, which writes change: the
// object must be writable (a bytearray, say), and the proxy holds on to it.
// A handle made from the file does not: keep the object while it is used.
%host_buffer(%pybuffer_mutable_binary, %arg(const char* memory, size_t size));
%pythonappend NQ::MemoryFileNoCopy::MemoryFileNoCopy %{
  self._memory = memory
%}
// The digest comes back as 32 bytes.
%typemap(in, numinputs=0) unsigned char* digest (unsigned char temp[SHA256::DIGEST_SIZE]) {
  $1 = temp;
}
%typemap(argout) unsigned char* digest {
  $result = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(temp$argnum), SHA256::DIGEST_SIZE);
}
%typemap(out) std::string Base64Decode {
  $result = PyBytes_FromStringAndSize($1.data(), $1.size());
}
// Memory addresses mean nothing to a script.
%ignore GetPointer;
%ignore GetPointerConst;
#endif

%include "nqframework/nqfilesystem/nqfile.h"
%include "nqframework/nqfilesystem/nqdiskfile.h"
%include "nqframework/nqfilesystem/nqmemoryfilebase.h"
%include "nqframework/nqfilesystem/nqmemoryfile.h"
%include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
%include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
%include "nqframework/nqfilesystem/nqfilehandle.h"
%template(FileHandleList) std::vector<NQ::FileHandle>;

%include "misc/wildcards.h"
// The report writers' field quoting and the importers' line and field
// splitting stay engine-side.
%ignore CsvField;
%ignore TextLines;
%ignore TextAfterByteOrderMark;
%ignore TextLinesAfterByteOrderMark;
%ignore TextAsUTF8;
%ignore IsTabSeparatedName;
%ignore kLongestExchangeLine;
%ignore CsvRowFields;
%ignore CsvSeparatorOf;
%ignore CsvRow;
%ignore CsvRowsAfterByteOrderMark;
%ignore CsvNumberRowFields;
%ignore CsvFloat;
%ignore CsvInteger;
%include "misc/filehelpers/stringutils.h"
%include "misc/base64.h"
%include "misc/filehelpers/sha256.h"
