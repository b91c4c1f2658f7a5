// Signed files of the update server. Every file whose contents decide what the
// program does next (a version text, later a manifest) is served together with
// "<path>.sig": 64 raw bytes, an Ed25519 signature over
//     "pickwell-update-v1\n" + <server path> + "\n" + <body exactly as served>.
// Binding the path stops a valid file of one path being served for another.
// The trusted public keys are built into the program; the list is empty until a
// release key is supplied, and then every signed file is refused.
#pragma once

#include "utilFetch.h"

#include <cstddef>
#include <string>
#include <vector>

// The first line of every signed message, with its line feed.
extern const char UPDATE_SIGNATURE_CONTEXT[];
enum { UPDATE_SIGNATURE_SIZE = 64, UPDATE_PUBLIC_KEY_SIZE = 32 };
// The start of the error of a signature that could not be fetched.
extern const char UPDATE_TEXT_SIGNATURE_UNFETCHED[];  // "Cannot fetch the signature "

// The exact bytes that are signed for path (a server path such as
// "/Pickwell/base/version.txt") and body (body_len bytes; may be null when 0).
std::string updateSignatureMessage(const char* path, const void* body, size_t body_len);

// True when sig (sig_len bytes) is a valid signature of updateSignatureMessage(path,
// body) by one of the trusted keys. False for a null path or sig, a sig that is not
// exactly 64 bytes, and when no key is trusted (a key of NUL bytes trusts nothing).
bool updateSignatureVerify(const char* path, const void* body, size_t body_len, const void* sig, size_t sig_len);

// True when sig (sig_len bytes) is a valid signature of
// updateSignatureMessage(path, body) by the raw 32-byte public key.
bool updateSignatureVerifyWithKey(const unsigned char* key, const char* path, const void* body, size_t body_len,
                                  const void* sig, size_t sig_len);

// The built-in keys as the program file carries them: the build writes the
// line "pickwell-release-keys K1 K2 ..." (each key 64 lower-case hex digits,
// one blank between them, none for a build without a key) into the program,
// and pickwell-sign reads it back to refuse a release its program could not
// verify the next update of. Finds the last such line (a line feed, the mark,
// the keys, a line feed) in len bytes, wherever it stands (the bare mark, a
// constant of the program, may lie on either side of it): true with the keys
// in *keys, false when there is none. A key of NUL bytes (64 zeros) is left
// out of *keys: no signature verifies under it.
extern const char UPDATE_RELEASE_KEYS_MARK[];  // "\npickwell-release-keys "
bool updateReleaseKeysFind(const char* bytes, size_t len, std::vector<std::string>* keys);

// Fetches path and then "<path>.sig" from host:port and calls done exactly once, on
// a worker thread, with the contract of fetch (utilFetch.h): on success error is
// null and data the verified body (the callable frees it). A failure of the first
// fetch hands on its error text; a signature that cannot be fetched gives
// "Cannot fetch the signature <path>.sig: <the fetch's error>", one that does
// not verify (or is longer than a signature) "Cannot verify <path>"; either
// way the body is dropped unseen. The body
// is fetched under limits; the signature under the same deadline and cancel,
// and is never read past its 64 bytes.
void updateFetchVerified(const char* host, int port, const char* path, const FetchLimits& limits,
                         FetchDoneCallback done, void* userdata);
// The largest version file, signature or message of the day read (64 KiB).
enum { UPDATE_SMALL_FILE_MAX = 65536 };

// Test-binary seam: a test program may define this function (the program does
// not, so the weak reference stays null). It returns *count further trusted keys,
// 32 bytes each, read on every verification.
const unsigned char* updateSignatureTestKeys(int* count) __attribute__((weak));
