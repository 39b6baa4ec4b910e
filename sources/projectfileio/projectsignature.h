#pragma once
// Ed25519 signatures of project data files (record layout in
// projectfileformat.h). The signed message is the SHA-256 of the 72 header
// bytes (flag and signature offset included), the index record and the
// block-hash text. Secrets are base64 text held by the caller and are never
// logged.
//
// Threads: any; the functions keep no state.
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace ProjectIO {

class ProjectFileReader;

class ProjectSignature {
 public:
  struct Record {
    int32_t algorithm = 0;
    std::string publicKey;  // base64 of 32 bytes
    std::string signature;  // base64 of 64 bytes
    std::string blockHash;  // lower-case hex SHA-256 of the block records
  };

  // A new key pair, base64. False only when the crypto library fails.
  static bool CreateSigningKeyPair(std::string& publicKey, std::string& secretKey);
  // Signs a complete, unsigned project file in place, through the current
  // storage: the signature record goes where the index was, the index
  // after it, both are synced, then the header is updated and synced. False,
  // logged, for a file that does not open, is signed already, a secret that
  // is not an Ed25519 secret key, or a failed write; after a failed write
  // the file's old end is put back, so the file is as it was. A crash midway
  // leaves a file that opens, signed or not.
  static bool SignProject(const boost::filesystem::path& path, const std::string& secretKey);
  // Reads the signature record of an opened, signed file; false when it is
  // missing or malformed.
  static bool ReadRecord(const ProjectFileReader& reader, Record& record);
  // True when the file's signature verifies and, when `trustedKeys` is not
  // empty, its public key is one of them.
  static bool Verify(const ProjectFileReader& reader, const std::vector<std::string>& trustedKeys);
  // Recomputes the hash of the block records and compares it with the one
  // the signature covers: proves the voxels themselves are untouched. Reads
  // the whole file, so it is a separate, slower check than Verify.
  static bool VerifyBlocks(const ProjectFileReader& reader);
  // The keys of a key list as the setting "trustedProjectKeys" holds them:
  // separated by commas, semicolons or white space.
  static std::vector<std::string> ParseKeyList(const std::string& text);
};

}  // namespace ProjectIO
