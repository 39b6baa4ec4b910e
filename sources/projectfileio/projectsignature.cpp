/*
 * Signs project files with Ed25519 and checks such signatures. Signing hashes the block bytes into
 * a text, puts a signature record where the index was, moves the index behind it and marks the
 * header as signed. What is signed is a SHA-256 over the header, the index and that hash text, so
 * Verify need not read the blocks, while VerifyBlocks reads them all and compares the hash.
 * SignProject and SignatureDigest must feed these three parts in the same order, or no signature
 * would verify.
 */
#include "projectfileio/projectsignature.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "misc/base64.h"
#include "misc/filehelpers/sha256.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/projectfilereader.h"

namespace ProjectIO {

namespace {

// Longest text field of a signature record; keys and signatures are far
// shorter, the hash is 64 characters.
constexpr uint32_t kMaxSignatureText = 4096;
// 16 MiB (1 << 24 bytes): files are hashed piece by piece so that memory use does not grow with
// the file, and each piece length fits the unsigned int that the hash takes.
constexpr size_t kPiece = 1 << 24;

// sodium_init returns 0 the first time, 1 when the library is already initialised and -1 on
// failure, so repeated calls are fine.
bool SodiumReady() { return sodium_init() >= 0; }

std::string Base64(const unsigned char* data, size_t length) {
  return Base64Encode(data, static_cast<unsigned int>(length));
}

// The SHA-256 of header, index record and block-hash text.
bool SignatureDigest(const ProjectFileReader& reader, const uint8_t* header, uint64_t indexOffset,
                     const std::string& blockHash, unsigned char digest[SHA256::DIGEST_SIZE]) {
  SHA256 context;
  context.init();
  context.update(header, Format::kHeaderSize);
  std::vector<uint8_t> piece(kPiece);
  // Reads up to the end of the file, not to a length the index states, so bytes added after the
  // index change the digest as well.
  const uint64_t end = reader.GetFileSize();
  for (uint64_t at = indexOffset; at < end;) {
    // The last piece is shorter: 20 MiB are read as 16 and then 4.
    const uint64_t count = std::min<uint64_t>(kPiece, end - at);
    if (!reader.ReadAt(at, piece.data(), count)) return false;
    context.update(piece.data(), static_cast<unsigned int>(count));
    at += count;
  }
  context.update(reinterpret_cast<const unsigned char*>(blockHash.data()),
                 static_cast<unsigned int>(blockHash.size()));
  context.final(digest);
  return true;
}

// Lower-case hex SHA-256 of the bytes [72, recordsEnd).
bool HashBlocks(const ProjectFileReader& reader, uint64_t recordsEnd, std::string& hash) {
  SHA256 context;
  context.init();
  std::vector<uint8_t> piece(kPiece);
  // The header in front of the first record is left out, because signing rewrites it;
  // SignatureDigest covers it instead. With no records the range is empty and the result is the
  // hash of no bytes.
  for (uint64_t at = Format::kFirstRecordOffset; at < recordsEnd;) {
    const uint64_t count = std::min<uint64_t>(kPiece, recordsEnd - at);
    if (!reader.ReadAt(at, piece.data(), count)) return false;
    context.update(piece.data(), static_cast<unsigned int>(count));
    at += count;
  }
  unsigned char digest[SHA256::DIGEST_SIZE];
  context.final(digest);
  static const char* kHex = "0123456789abcdef";
  hash.clear();
  for (unsigned char byte : digest) {
    // High half first: the byte 0xA7 becomes "a7". VerifyBlocks compares the text exactly, so the
    // letter case and the order are part of the format.
    hash += kHex[byte >> 4];
    hash += kHex[byte & 15];
  }
  return true;
}

// A four-byte little-endian length, then the characters without a terminator: "ab" is stored as 02
// 00 00 00 61 62. ReadText is the counterpart.
void AppendText(std::vector<uint8_t>& out, const std::string& text) {
  LittleEndian::Append<uint32_t>(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// `at` moves past what was read, so consecutive calls walk through consecutive fields. After a
// failure it may already stand behind the length, and the caller has to give up on the record.
bool ReadText(const ProjectFileReader& reader, uint64_t& at, uint64_t end, std::string& text) {
  uint32_t length = 0;
  if (at + 4 > end || !reader.ReadAt(at, &length, 4)) return false;
  at += 4;
  // Checked before the resize, so a damaged length can neither cause a huge allocation nor make
  // the read run past `end`.
  if (length > kMaxSignatureText || at + length > end) return false;
  text.resize(length);
  if (!reader.ReadAt(at, text.data(), length)) return false;
  at += length;
  return true;
}

// The bytes a signing rewrites: the file from the old index offset on.
struct FileEnd {
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};

// Until the header is rewritten last, the file reads as unsigned: a crash
// before the first sync leaves the old file, one after it a file whose new
// index names every record.
bool WriteSigned(NQ::StorageFile& file, const std::vector<uint8_t>& recordBytes,
                 uint64_t recordsEnd, const std::vector<uint8_t>& indexBytes,
                 uint64_t indexOffset, const uint8_t* headerBytes) {
  // The chain stops at the first step that fails. The truncation matters for the digest too: the
  // old file may have been longer, and its leftover bytes would be hashed along with the index
  // when verifying.
  return file.WriteAt(recordsEnd, recordBytes.data(), recordBytes.size()) &&
         file.WriteAt(indexOffset, indexBytes.data(), indexBytes.size()) &&
         file.Truncate(indexOffset + indexBytes.size()) && file.Sync() &&
         file.WriteAt(0, headerBytes, Format::kHeaderSize) && file.Sync();
}

// Puts the unsigned header and the old end back after a failed signing.
bool Restore(NQ::StorageFile& file, const uint8_t* oldHeader, const FileEnd& end) {
  // Truncating to the old end takes off whatever the signing added beyond it. It can run after any
  // step of WriteSigned, since it puts back the tail, the length and the header regardless of how
  // far the writing got.
  return file.WriteAt(end.offset, end.bytes.data(), end.bytes.size()) &&
         file.Truncate(end.offset + end.bytes.size()) &&
         file.WriteAt(0, oldHeader, Format::kHeaderSize) && file.Sync();
}

}  // namespace

// The outputs are set only on success. The key lengths are fixed: 32 public bytes give 44 base64
// characters, 64 secret bytes give 88. The stack copy of the secret is wiped, but the caller's
// string still holds it and is the caller's to protect.
bool ProjectSignature::CreateSigningKeyPair(std::string& publicKey, std::string& secretKey) {
  if (!SodiumReady()) return false;
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  if (crypto_sign_keypair(pk, sk) != 0) return false;
  publicKey = Base64(pk, sizeof pk);
  secretKey = Base64(sk, sizeof sk);
  sodium_memzero(sk, sizeof sk);
  return true;
}

// The record has to lie wholly in front of the index, so the index offset bounds every field. On
// false `record` may be partly filled and must not be used.
bool ProjectSignature::ReadRecord(const ProjectFileReader& reader, Record& record) {
  const Format::FileHeader& header = reader.GetHeader();
  uint64_t at = header.signatureOffset;
  const uint64_t end = reader.GetIndex().indexOffset;
  uint32_t head[2] = {};
  if (!header.IsSigned() || at + 8 > end || !reader.ReadAt(at, head, 8) ||
      head[0] != Format::kSignatureTag) {
    return false;
  }
  at += 8;
  // The number is only passed on; Verify decides whether it is an algorithm it can check.
  record.algorithm = static_cast<int32_t>(head[1]);
  return ReadText(reader, at, end, record.publicKey) &&
         ReadText(reader, at, end, record.signature) && ReadText(reader, at, end, record.blockHash);
}

// True covers the header, the index and the stored block hash, not the blocks themselves;
// VerifyBlocks has to be called for those. With an empty `trustedKeys` the key is compared with no
// list, and true then says only that the signature fits the key stored in the file itself.
bool ProjectSignature::Verify(const ProjectFileReader& reader,
                              const std::vector<std::string>& trustedKeys) {
  Record record;
  if (!SodiumReady() || !ReadRecord(reader, record)) return false;
  if (record.algorithm != Format::kSignatureEd25519) return false;
  if (!trustedKeys.empty() &&
      std::find(trustedKeys.begin(), trustedKeys.end(), record.publicKey) == trustedKeys.end()) {
    Log(1, "The project is signed by a key that is not in \"trustedProjectKeys\".");
    return false;
  }
  const std::string key = Base64Decode(record.publicKey);
  const std::string signature = Base64Decode(record.signature);
  // libsodium takes both as bare pointers and reads fixed lengths from them, so a shorter decoded
  // string would be read past its end.
  if (key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) {
    return false;
  }
  uint8_t header[Format::kHeaderSize];
  unsigned char digest[SHA256::DIGEST_SIZE];
  // Takes the header bytes as they are in the file instead of encoding the parsed header again, so
  // the check runs on exactly what is stored.
  if (!reader.ReadAt(0, header, sizeof header) ||
      !SignatureDigest(reader, header, reader.GetIndex().indexOffset, record.blockHash, digest)) {
    return false;
  }
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     digest, sizeof digest,
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// Reads every block byte, so its cost grows with the file. It does not check the signature: the
// hash it compares with is vouched for only by Verify.
bool ProjectSignature::VerifyBlocks(const ProjectFileReader& reader) {
  Record record;
  std::string hash;
  return ReadRecord(reader, record) &&
         HashBlocks(reader, reader.GetHeader().signatureOffset, hash) && hash == record.blockHash;
}

bool ProjectSignature::SignProject(const boost::filesystem::path& path,
                                   const std::string& secretKey) {
  ProjectFileReader reader;
  if (!reader.Open(path)) return false;
  if (reader.GetHeader().IsSigned()) {
    LOG_ERROR("Project file \"%s\" is signed already.", path.string().c_str());
    return false;
  }
  std::string secret = Base64Decode(secretKey);
  // The key is checked before the blocks are hashed, so a wrong one is refused without reading the
  // whole file.
  if (!SodiumReady() || secret.size() != crypto_sign_SECRETKEYBYTES) {
    LOG_ERROR("The secret key given to sign \"%s\" is not an Ed25519 secret key.",
              path.string().c_str());
    sodium_memzero(secret.data(), secret.size());
    return false;
  }
  const auto* sk = reinterpret_cast<const unsigned char*>(secret.data());
  // This offset has three roles: the end of the hashed blocks, the place of the signature record
  // and the start of the old tail that a failed signing puts back.
  const uint64_t recordsEnd = reader.GetIndex().indexOffset;
  Record record;
  record.algorithm = Format::kSignatureEd25519;
  // The public half is the second 32 bytes of a libsodium secret key.
  record.publicKey = Base64(sk + crypto_sign_SEEDBYTES, crypto_sign_PUBLICKEYBYTES);
  if (!HashBlocks(reader, recordsEnd, record.blockHash)) return false;

  // Where the pieces go: signature record at the old index, index after it.
  Format::FileHeader header = reader.GetHeader();
  // The flag is added to the version bits, which stay as they are. Header and index are changed in
  // copies here; the file is untouched until WriteSigned.
  header.version |= Format::kFlagSigned;
  header.signatureOffset = recordsEnd;
  BlockIndexTable index = reader.GetIndex();
  // The signature's own length is fixed (88 base64 characters), so the
  // record's size is known before signing.
  const std::string placeholder(88, 'A');
  // The digest covers the header and index, so the new index offset must be settled before a
  // signature exists. The fields add up to 8 + (4 + 44) + (4 + 88) + (4 + 64) = 216 bytes before
  // alignment.
  std::vector<uint8_t> sizing;
  LittleEndian::Append<uint32_t>(sizing, Format::kSignatureTag);
  LittleEndian::Append<uint32_t>(sizing, static_cast<uint32_t>(record.algorithm));
  AppendText(sizing, record.publicKey);
  AppendText(sizing, placeholder);
  AppendText(sizing, record.blockHash);
  index.indexOffset = Format::AlignRecord(recordsEnd + sizing.size());
  const std::vector<uint8_t> indexBytes = Format::EncodeIndexRecord(header.version, index);
  uint8_t headerBytes[Format::kHeaderSize];
  header.Encode(std::span<uint8_t, Format::kHeaderSize>(headerBytes));

  // Computes from memory what SignatureDigest later reads from the file. Both agree because
  // WriteSigned ends the file right after the index.
  SHA256 context;
  context.init();
  context.update(headerBytes, sizeof headerBytes);
  context.update(indexBytes.data(), static_cast<unsigned int>(indexBytes.size()));
  context.update(reinterpret_cast<const unsigned char*>(record.blockHash.data()),
                 static_cast<unsigned int>(record.blockHash.size()));
  unsigned char digest[SHA256::DIGEST_SIZE];
  context.final(digest);
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, digest, sizeof digest, sk);
  // `sk` points into this buffer, so nothing may sign after this line.
  sodium_memzero(secret.data(), secret.size());
  record.signature = Base64(signature, sizeof signature);

  // Field order and lengths must match the sizing above and the order in which ReadRecord reads.
  std::vector<uint8_t> recordBytes;
  LittleEndian::Append<uint32_t>(recordBytes, Format::kSignatureTag);
  LittleEndian::Append<uint32_t>(recordBytes, static_cast<uint32_t>(record.algorithm));
  AppendText(recordBytes, record.publicKey);
  AppendText(recordBytes, record.signature);
  AppendText(recordBytes, record.blockHash);
  // Only adds zeros, as the real signature is as long as the placeholder; they fill the gap up to
  // the aligned index.
  recordBytes.resize(index.indexOffset - recordsEnd, 0);
  // The old header and tail are read into memory before anything is written, because the signature
  // record goes over the old index and Restore needs both.
  uint8_t oldHeader[Format::kHeaderSize];
  FileEnd oldEnd{recordsEnd, std::vector<uint8_t>(reader.GetFileSize() - recordsEnd)};
  if (!reader.ReadAt(0, oldHeader, sizeof oldHeader) ||
      !reader.ReadAt(recordsEnd, oldEnd.bytes.data(), oldEnd.bytes.size())) {
    LOG_ERROR("Signing project file \"%s\" failed while reading.", path.string().c_str());
    return false;
  }
  reader.Close();

  NQ::Storage& storage = NQ::Storage::Current();
  const std::unique_ptr<NQ::StorageFile> file =
      storage.Open(path, NQ::Storage::OpenMode::kReadWrite);
  if (file && WriteSigned(*file, recordBytes, recordsEnd, indexBytes, index.indexOffset,
                          headerBytes)) {
    return true;
  }
  LOG_ERROR("Signing project file \"%s\" failed while writing: %s", path.string().c_str(),
            NQ::Storage::LastError().c_str());
  // Without an open file nothing was written and there is nothing to put back. A successful
  // restore still returns false, as the project is not signed.
  if (file && !Restore(*file, oldHeader, oldEnd)) {
    LOG_ERROR("Project file \"%s\" could not be put back as it was before signing: %s",
              path.string().c_str(), NQ::Storage::LastError().c_str());
  }
  return false;
}

// Commas, semicolons and white space all separate keys, and runs of them count as one: "k1,
// k2;;k3" gives three keys and no empty one. Duplicates are kept. A text without keys gives an
// empty list, with which Verify makes no key comparison.
std::vector<std::string> ProjectSignature::ParseKeyList(const std::string& listed) {
  std::string text = listed;
  std::replace_if(text.begin(), text.end(), [](char c) { return c == ',' || c == ';'; }, ' ');
  std::istringstream stream(text);
  std::vector<std::string> keys;
  for (std::string key; stream >> key;) keys.push_back(key);
  return keys;
}

}  // namespace ProjectIO
