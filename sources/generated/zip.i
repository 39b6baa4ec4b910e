// The engine file system, its locations and zip archives, for both hosts:
// hosts open, read, extract and write archives and find the user folders.
// Progress callbacks and cancel flags stay engine-side; hosts get the plain
// forms of extraction and of adding a file in pieces.
%{
#include "nqframework/nqfilesystem/nqlocation.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "nqframework/nqfilesystem/nqzipwriter.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
%}

%include <std_shared_ptr.i>
%shared_ptr(NQ::ZipReader)

// Paths come back as text.
#ifdef SWIGCSHARP
%apply std::string { boost::filesystem::path };
#endif
#ifdef SWIGPYTHON
%typemap(out, fragment="SWIG_From_std_string") boost::filesystem::path {
  $result = SWIG_From_std_string($1.string());
}
#endif

// The entry records and the folder tree are the engine's own business.
%ignore NQ::ZipFileEntry;
%ignore NQ::ZipReader::Directory;
%ignore NQ::ZipReader::GetDirectory;
%ignore NQ::ZipReader::GetEntries;
%ignore NQ::ZipReader::GetEntry;
%ignore NQ::ZipReader::ExtractTree;
%ignore NQ::ZipReader::ExtractEntryToFile;
%ignore NQ::ZipReader::UnzipTo(const boost::filesystem::path&, ProgressCallback, const std::atomic<bool>*);
%ignore NQ::ZipReader::UnzipTo(const boost::filesystem::path&, ProgressCallback);
%ignore NQ::ZipReader::OpenFile(const char*);
// One form each for text names: the other name types and their default
// argument forms would shadow it.
%ignore NQ::ZipWriter::AddFile(const char*, FileHandle, int, bool);
%ignore NQ::ZipWriter::AddFile(const char*, FileHandle, int);
%ignore NQ::ZipWriter::AddFile(const boost::filesystem::path&, FileHandle, int, bool);
%ignore NQ::ZipWriter::AddFile(const boost::filesystem::path&, FileHandle, int);
%ignore NQ::ZipWriter::AddFileInParts(const std::string&, FileHandle, int, bool, ProgressCallback,
                                      const std::atomic<bool>*);
%ignore NQ::ZipWriter::AddFileInParts(const std::string&, FileHandle, int, bool, ProgressCallback);
%ignore NQ::FileSystem::GetInstance;
%ignore NQ::FileSystem::GetTimes;
%ignore NQ::FileSystem::OpenFile(const std::string&, IFile::MODE, Location::Type);
%ignore NQ::FileSystem::OpenFile(const std::string&, IFile::MODE);
%ignore NQ::FileSystem::OpenFile(const std::string&);
%ignore NQ::FileSystem::OpenFile(const char*, IFile::MODE, Location::Type);
%ignore NQ::FileSystem::OpenFile(const char*, IFile::MODE);
%ignore NQ::FileSystem::OpenFile(const char*);
// The mounts as a whole are saved and restored by the engine's own tests.
%ignore NQ::FileSystem::Mounts;
%ignore NQ::FileSystem::GetMounts;
%ignore NQ::FileSystem::RestoreMounts;

// Every operation of the file system is static; there is no object to own.
%nodefaultdtor NQ::FileSystem;

%include "nqframework/nqfilesystem/nqlocation.h"
%include "nqframework/nqfilesystem/nqzipreader.h"
%include "nqframework/nqfilesystem/nqzipwriter.h"
%include "nqframework/nqfilesystem/nqfilesystem.h"
