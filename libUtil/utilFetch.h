// A minimal HTTP/1.0 client. Each request is one blocking job on the global
// worker pool: resolve, connect, write the request, read until the server
// closes, interpret the answer, and call the caller's completion callable
// exactly once, on that worker thread (never on the main thread).
//
// Completion contract: on failure error is a text owned by the client (valid
// only during the call), data is null and length 0. On success error is null
// and data is a heap block of length + 1 bytes ending in a 0 byte; the callable
// owns it and releases it with free().
#pragma once

#include "utilTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

typedef std::function<void(void* userdata, const char* error, void* data, size_t length)> FetchDoneCallback;
typedef std::function<void(void* userdata, int bytes)> FetchProgressCallback;

// The two request methods; a request's method points at one of them.
extern const char* const METHOD_GET;
extern const char* const METHOD_POST;
// The beginning of a web server's page for a missing file (error_data_size
// = 92 bytes, no terminating 0 counted).
extern const char error_data[];
extern const int error_data_size;

// One form field of a post, owned by the caller.
struct PostParam {
    const char* name;
    const char* value;  // for a file field: the path of the file to send
    bool is_file;
};

// Limits of one request beyond the general time and size limits.
struct FetchLimits {
    // The longest body accepted (0: only the general answer limit). Reading
    // stops as soon as the body is longer: "HTTP answer too large". An HTTP
    // head that has not ended within its largest size (64 KiB) ends the
    // request with "HTTP head too long".
    size_t max_body = 0;
    // Time for the whole request, connecting included (0: none); when it has
    // passed the request ends with "Transfer of <path> took longer than
    // <deadline>" (the deadline in ms below 10 s, else in whole seconds).
    int deadline_ms = 0;
    // When announced_rate is above 0 and the answer's head announces the
    // body's length (Content-Length): the deadline becomes announced_base_ms
    // plus that length at announced_rate bytes per second, when that is sooner,
    // so that a small answer is not given the time of the largest.
    int announced_base_ms = 0;
    int announced_rate = 0;
    // When set to true, the request ends with "Cancelled" within about 100 ms.
    std::shared_ptr<std::atomic<bool>> cancel;
};

// One request, owned by its job.
struct Fetch {
    const char* method = nullptr;  // METHOD_GET or METHOD_POST (compared by pointer)
    char* host = nullptr;          // owned copy
    int port = 0;
    char* path = nullptr;  // owned copy, normalised
    void* userdata = nullptr;
    PostParam** params = nullptr;  // borrowed growable array; null for GET
    FetchDoneCallback done;
    FetchProgressCallback progress;  // may be empty
    FetchLimits limits;
    std::string error_text;  // a failure's text made for this request

    // Frees the host and path copies and the record; null is ignored.
    static void destroy(Fetch* fetch);
};

// Starts a GET of path from host:port on the global worker pool and returns at
// once. progress (may be empty) gets 0 after connecting and then the bytes of
// every block read; done gets the result as described above. A path or host
// holding control characters fails the request without touching the network.
void fetch(const char* host, int port, const char* path, FetchDoneCallback done, FetchProgressCallback progress,
           void* userdata);
// The same with no progress callable and null userdata.
void fetch(const char* host, int port, const char* path, FetchDoneCallback done);
// fetch with limits (see FetchLimits).
void fetchLimited(const char* host, int port, const char* path, const FetchLimits& limits, FetchDoneCallback done,
                  FetchProgressCallback progress, void* userdata);
// Starts a multipart/form-data POST. params (a growable array, may be null) and
// its records must stay alive and unchanged until done has been called; file
// fields must name readable files.
void post(const char* host, int port, const char* path, PostParam** params, FetchDoneCallback done,
          FetchProgressCallback progress, void* userdata);
// A progress callable that does nothing.
void fetchDummyUpdateCallback(void* userdata, int bytes);
// Percent-escapes src for a URL query into dest (dest_size bytes, a check when
// it does not fit) and returns dest. src must not be null.
char* queryParamEscape(char* dest, int dest_size, const char* src);

// Time limit in milliseconds for connecting and for each read and write of a
// request (default 30,000); 0 or less restores the default. Applies to
// requests started afterwards.
void fetchSetTimeout(int ms);
// The current time limit in milliseconds (always above 0).
int fetchGetTimeout();
// Largest answer (head and body) a request accepts (default 256 MiB); 0
// restores the default.
void fetchSetMaxAnswerSize(size_t bytes);
// The current answer size limit in bytes (always above 0).
size_t fetchGetMaxAnswerSize();

// ---------------------------------------------------------------------------
// The pieces of a request, usable without a network.

// Normalises a request path: backslashes become slashes, repeated slashes
// collapse, and blanks, '"', '#', '<', '>', '^', '`', '{', '|', '}' and bytes
// above 0x7F are percent-encoded. Returns a new heap string (the caller frees
// it), or null when path is null or holds control characters (below 0x20 or
// 0x7F), which could end the request line early.
char* fetchNormalisePath(const char* path);

// The result of interpreting an answer.
struct FetchAnswer {
    const char* error;     // null on success; a fixed text or error_text
    char error_text[256];  // the server's status text when it is the error
    char* body;            // on success: heap block of length + 1 bytes, 0-terminated
    size_t length;
};
// Interprets a whole answer: buffer is a heap block (malloc) of at least
// count + 1 bytes with buffer[count] == 0, and is taken over (freed, or handed
// on as out->body). A 200 answer's body is the bytes after the head, cut to
// the Content-Length when the head gives one; a body shorter than the
// Content-Length is the error "Answer cut short". An answer without a status line is passed whole.
void fetchInterpretAnswer(char* buffer, size_t count, FetchAnswer* out);
