# Imported targets for the Debian packages the engine links against.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(glfw3 3.3 REQUIRED)
# Xlib, under GLFW's windows: the engine's handler of a lost display
# (sources/displayconnection.cpp, the only file that includes it).
find_package(X11 REQUIRED)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
find_package(glm REQUIRED)
# Paths in the file layer's signatures are boost::filesystem paths.
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem locale)
# The voice command grammar (sources/sphinxvoicecontroller/voicepattern.cpp).
find_package(Boost 1.74 REQUIRED COMPONENTS regex)
# LZ4 block compression of file-handle blocks; only .cpp files include it.
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
# Image codecs of the volume readers.
find_package(TIFF REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
# JPEG 2000 frames of DICOM files; only the decoder's .cpp includes it.
pkg_check_modules(OPENJPEG REQUIRED IMPORTED_TARGET libopenjp2)
# NIfTI-1 and NIfTI-2 images (libnifti2-dev); only niftireader.cpp includes
# it. Its headers include their neighbours by bare name.
find_path(NIFTI2_INCLUDE_DIR nifti2_io.h PATH_SUFFIXES nifti REQUIRED)
find_library(NIFTI2_LIBRARY nifti2 REQUIRED)
add_library(Nifti2::Nifti2 UNKNOWN IMPORTED)
set_target_properties(Nifti2::Nifti2 PROPERTIES IMPORTED_LOCATION "${NIFTI2_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${NIFTI2_INCLUDE_DIR}")
# Deflate of zip entries and the entries' CRC-32; only .cpp files include it.
find_package(ZLIB REQUIRED)
# XXH64 seeds the scrambler's keystream; only .cpp files include it.
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
# The project metadata database; only projectfileio .cpp files include it.
# Its CMake package links snappy as well (libsnappy-dev).
find_package(leveldb REQUIRED)
# JSON documents; public headers only forward-declare Json::Value.
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
# Ed25519 signatures of project files; only projectsignature.cpp includes it.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The HTTP request service; only sources/online .cpp files include it.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# The account cache's key in the desktop's Secret Service; only the key
# store's .cpp includes it.
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# Glyph rasterising of the text engine; only its .cpp files include it.
find_package(Freetype REQUIRED)
# Chunk codecs of Zarr arrays (Blosc, Zstandard); only the codecs' .cpp
# files include them.
pkg_check_modules(BLOSC REQUIRED IMPORTED_TARGET blosc)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
# The users' GLB avatars; only the avatar manager's .cpp files include it.
find_package(TinyGLTF REQUIRED CONFIG)
# OBJ and MTL files of the mesh import; only the OBJ reader's .cpp includes it.
find_package(tinyobjloader REQUIRED CONFIG)
# FBX files of the mesh import; only the FBX scene adapter's .cpp includes it.
# Assimp's CMake target would also link Draco directly, and Draco's library
# exports a tinygltf of its own, whose symbols would then stand in for
# libtinygltf's (the GLB reader crashed in it). Linked alone, Assimp keeps
# Draco among its own dependencies, looked up after libtinygltf.
find_library(ASSIMP_LIBRARY assimp REQUIRED)
find_path(ASSIMP_INCLUDE_DIR assimp/cimport.h REQUIRED)
add_library(Assimp::Library UNKNOWN IMPORTED)
set_target_properties(Assimp::Library PROPERTIES IMPORTED_LOCATION "${ASSIMP_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${ASSIMP_INCLUDE_DIR}")
# STEP models of the mesh import, read and triangulated; only the STEP
# reader's .cpp includes it (its targets carry no include folder). The data
# exchange targets name the visualisation and application framework ones,
# which libocct-data-exchange-dev brings.
find_package(OpenCASCADE REQUIRED CONFIG COMPONENTS FoundationClasses ModelingData ModelingAlgorithms
  Visualization ApplicationFramework DataExchange)
# Imaris files (HDF5, the serial build); only hdf5reader.cpp includes it.
pkg_check_modules(HDF5 REQUIRED IMPORTED_TARGET hdf5)
# The PACS client's DICOM network (query, move, storage); only the pacs/
# .cpp files include it.
find_package(DCMTK CONFIG REQUIRED)
# The remote command channel: pair sockets over a local IPC path.
find_package(nng CONFIG REQUIRED)
# The one-time import of the legacy local database; only the importer's .cpp
# (and its test's fixture) include it.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# Picture decoding, resizing and PNG writing of that import (libstb-dev's
# compiled implementations); only the importer's .cpp includes it.
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# Audio files (FFmpeg) and the playback and capture devices (OpenAL Soft).
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavfilter libavutil)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
# WebRTC's voice detection: the voice-activity detector's model without Python.
pkg_check_modules(WEBRTC_AUDIO REQUIRED IMPORTED_TARGET webrtc-audio-processing)
# Video capture: colour conversion of frames and the audio's sample format.
pkg_check_modules(CAPTURE_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale libswresample)
