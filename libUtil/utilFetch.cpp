// HTTP/1.0 client: GET and multipart POST requests run on the global pool.
#include "utilFetch.h"

#include "TarnNet.h"
#include "TarnNetSocket.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilAsync.h"
#include "utilFileWrap.h"
#include "utilStrSafe.h"
#include "utilString.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char* const METHOD_GET = "GET";
const char* const METHOD_POST = "POST";
const char error_data[] =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>404 Not Found</title>";
const int error_data_size = 92;
static_assert(sizeof(error_data) == 93, "error_data must be 92 bytes");

// Bytes asked of each read of an answer.
static const int BLOCK_SIZE = 65536;
// The head of an answer (status line and header lines) must end within this
// many bytes.
#define FETCH_MAX_HEAD 65536
#define FETCH_DEFAULT_TIMEOUT_MS 30000
#define FETCH_DEFAULT_MAX_ANSWER ((size_t)256 << 20)

static const char* const ERR_READ = "598 Network read timeout error";
static const char* const ERR_NO_RESPONSE = "HTTP parsing error: could not find response";
static const char* const ERR_NO_BODY = "HTTP parsing error: could not find body";
static const char* const ERR_TOO_LARGE = "HTTP answer too large";
static const char* const ERR_HEAD_TOO_LONG = "HTTP head too long";
static const char* const ERR_BAD_PATH = "Invalid characters in request path";
static const char* const ERR_CUT = "Answer cut short";
static const char* const ERR_CANCELLED = "Cancelled";

static std::atomic<int> fetch_timeout_ms{FETCH_DEFAULT_TIMEOUT_MS};
static std::atomic<size_t> fetch_max_answer{FETCH_DEFAULT_MAX_ANSWER};

void fetchSetTimeout(int ms) {
    fetch_timeout_ms.store(ms > 0 ? ms : FETCH_DEFAULT_TIMEOUT_MS);
}

int fetchGetTimeout() {
    return fetch_timeout_ms.load();
}

void fetchSetMaxAnswerSize(size_t bytes) {
    fetch_max_answer.store(bytes ? bytes : FETCH_DEFAULT_MAX_ANSWER);
}

size_t fetchGetMaxAnswerSize() {
    return fetch_max_answer.load();
}

void Fetch::destroy(Fetch* fetch) {
    if (!fetch)
        return;
    free(fetch->host);
    free(fetch->path);
    delete fetch;
}

void fetchDummyUpdateCallback(void* userdata, int bytes) {
    (void)userdata;
    (void)bytes;
}

// ---------------------------------------------------------------------------
// Paths and escapes

static const char HEX_DIGITS[] = "0123456789ABCDEF";

static bool pathByteNeedsEscape(unsigned char c) {
    return c == ' ' || c >= 0x80 || strchr("\"#<>^`{|}", c) != nullptr;
}

char* fetchNormalisePath(const char* path) {
    if (!path)
        return nullptr;
    for (const unsigned char* p = (const unsigned char*)path; *p; p++) {
        if (*p < 0x20 || *p == 0x7F)
            return nullptr;
    }
    char* copy = strdup(path);
    assert_util(copy);
    forwardSlashes(copy);
    size_t extra = 0;
    for (const unsigned char* p = (const unsigned char*)copy; *p; p++)
        extra += pathByteNeedsEscape(*p) ? 2 : 0;
    if (!extra)
        return copy;
    size_t len = strlen(copy);
    char* out = (char*)malloc(len + extra + 1);
    assert_util(out);
    char* o = out;
    for (const unsigned char* p = (const unsigned char*)copy; *p; p++) {
        if (pathByteNeedsEscape(*p)) {
            *o++ = '%';
            *o++ = HEX_DIGITS[*p >> 4];
            *o++ = HEX_DIGITS[*p & 15];
        } else {
            *o++ = (char)*p;
        }
    }
    *o = 0;
    free(copy);
    return out;
}

char* queryParamEscape(char* dest, int dest_size, const char* src) {
    static const char allowed[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!#$*()_+-=;:,./";
    char* o = dest;
    for (const unsigned char* p = (const unsigned char*)src; *p; p++) {
        if (strchr(allowed, *p)) {
            assert_util(dest_size);
            *o++ = (char)*p;
            dest_size--;
        } else {
            assert_util(dest_size > 3);
            *o++ = '%';
            *o++ = HEX_DIGITS[*p >> 4];
            *o++ = HEX_DIGITS[*p & 15];
            dest_size -= 3;
        }
    }
    assert_util(dest_size);
    *o = 0;
    return dest;
}

// ---------------------------------------------------------------------------
// Interpreting an answer

// Finds needle (needle_len bytes) in [hay, hay + hay_len); null when absent.
static const char* findBytes(const char* hay, size_t hay_len, const char* needle, size_t needle_len) {
    if (needle_len > hay_len)
        return nullptr;
    const char* found = std::search(hay, hay + hay_len, needle, needle + needle_len);
    return found == hay + hay_len ? nullptr : found;
}

// Reads the Content-Length header among the header lines [head, head + len).
// Returns false when there is none or its value is not a plain decimal number.
static bool findContentLength(const char* head, size_t len, size_t* value) {
    static const char name[] = "content-length:";
    const size_t name_len = sizeof(name) - 1;
    const char* end = head + len;
    const char* line = head;
    while (line < end) {
        const char* eol = (const char*)memchr(line, '\n', (size_t)(end - line));
        const char* line_end = eol ? eol : end;
        if ((size_t)(line_end - line) > name_len && strncasecmp(line, name, name_len) == 0) {
            const char* p = line + name_len;
            while (p < line_end && (*p == ' ' || *p == '\t'))
                p++;
            size_t v = 0;
            const char* digits = p;
            while (p < line_end && *p >= '0' && *p <= '9') {
                if (v > (SIZE_MAX - 9) / 10)
                    return false;
                v = v * 10 + (size_t)(*p - '0');
                p++;
            }
            while (p < line_end && (*p == ' ' || *p == '\t' || *p == '\r'))
                p++;
            if (p == digits || p != line_end)
                return false;
            *value = v;
            return true;
        }
        line = line_end + 1;
    }
    return false;
}

void fetchInterpretAnswer(char* buffer, size_t count, FetchAnswer* out) {
    out->error = nullptr;
    out->error_text[0] = 0;
    out->body = nullptr;
    out->length = 0;
    if (count >= 7 && strncasecmp(buffer, "HTTP/1.", 7) == 0) {
        // The status line ends at the first CR or LF (or with the data).
        size_t eol = 0;
        while (eol < count && buffer[eol] != '\r' && buffer[eol] != '\n')
            eol++;
        buffer[eol] = 0;
        int major = 0, minor = 0, status = 0;
        if (sscanf(buffer, "HTTP/%d.%d %d ", &major, &minor, &status) < 3) {
            out->error = ERR_NO_RESPONSE;
        } else if (status != 200) {
            const char* rest = strchr(buffer, ' ');
            snprintf(out->error_text, sizeof(out->error_text), "%s", rest ? rest + 1 : "");
            out->error = out->error_text;
        } else {
            // The head ends with the first empty line, searched for from two
            // bytes after the end of the status line and only within the data.
            size_t start = eol + 2 < count ? eol + 2 : count;
            size_t limit = count < FETCH_MAX_HEAD ? count : FETCH_MAX_HEAD;
            const char* head_end = start < limit ? findBytes(buffer + start, limit - start, "\r\n\r\n", 4) : nullptr;
            if (!head_end) {
                out->error = ERR_NO_BODY;
            } else {
                const char* body = head_end + 4;
                size_t body_len = count - (size_t)(body - buffer);
                size_t declared = 0;
                const char* headers = buffer + eol + 1;
                if (findContentLength(headers, (size_t)(head_end - headers), &declared)) {
                    if (body_len < declared)
                        out->error = ERR_CUT;  // the connection closed early
                    else
                        body_len = declared;
                }
                if (!out->error) {
                    out->body = (char*)malloc(body_len + 1);
                    assert_util(out->body);
                    memcpy(out->body, body, body_len);
                    out->body[body_len] = 0;
                    out->length = body_len;
                }
            }
        }
        free(buffer);
        return;
    }
    if (count == 0) {
        out->error = ERR_READ;
        free(buffer);
    } else if (count > (size_t)error_data_size && memcmp(buffer, error_data, error_data_size) == 0) {
        out->error = "404 File Not Found";
        free(buffer);
    } else {
        out->body = buffer;
        out->length = count;
    }
}

// ---------------------------------------------------------------------------
// The request job

// Writes every byte, continuing after short writes; false on an error or a
// time-out.
static bool sendAll(TarnSocket s, const void* bytes, size_t length) {
    const char* p = (const char*)bytes;
    while (length) {
        long n = netSend(s, p, length, nullptr, 0, true);
        if (n > 0) {
            p += n;
            length -= (size_t)n;
        } else if (n < 0 && netLastError() == NET_ERROR_INTERRUPTED) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// Ends a request with an error: closes the socket, calls done once.
static void fetchFail(Fetch* f, TarnSocket& s, const char* error) {
    netSocketClose(s);
    s = TARN_NO_SOCKET;
    f->done(f->userdata, error, nullptr, 0);
}

// Makes room for need bytes in *buffer, whose room is *room: half as much
// again as before (but not past limit, the most the answer may take), so that
// an answer read a few KiB at a time is copied a few dozen times, not once per
// read (the C runtime's realloc copies a large block on every growth on
// Windows). False when no memory is left (the buffer stays).
static bool growBuffer(char** buffer, size_t* room, size_t need, size_t limit) {
    if (need <= *room)
        return true;
    size_t want = std::max(need, std::min(*room + *room / 2, limit));
    char* grown = (char*)realloc(*buffer, want);
    if (!grown)
        return false;
    *buffer = grown;
    *room = want;
    return true;
}

// Reads the whole answer into *buffer_out (count + 1 bytes, 0-terminated).
// Returns null, or the error text with *buffer_out null.
static const char* fetchReadAnswer(Fetch* f, TarnSocket s, char** buffer_out, size_t* count_out) {
    size_t max_answer = fetchGetMaxAnswerSize();
    size_t count = 0, room = BLOCK_SIZE + 1;
    char* buffer = (char*)malloc(room);
    assert_util(buffer);
    for (;;) {
        int res = readFromSocket(s, buffer + count, BLOCK_SIZE);
        assert_util(res <= BLOCK_SIZE);
        if (res < 0) {
            free(buffer);
            return ERR_READ;
        }
        if (res == 0)
            break;
        count += (size_t)res;
        if (count > max_answer) {
            free(buffer);
            return ERR_TOO_LARGE;
        }
        if (!growBuffer(&buffer, &room, count + BLOCK_SIZE + 1, max_answer + BLOCK_SIZE + 1)) {
            free(buffer);
            return ERR_TOO_LARGE;
        }
        if (f->progress)
            f->progress(f->userdata, res);
    }
    buffer[count] = 0;
    *buffer_out = buffer;
    *count_out = count;
    return nullptr;
}

static long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The error of a request its deadline ended: "Transfer of <path> took longer
// than <deadline>", so that whoever shows it names the file and the time it
// had. Kept in the request, for its completion.
static const char* deadlineError(Fetch* f) {
    int ms = f->limits.deadline_ms;
    char limit[32];
    if (ms < 10000 && ms % 1000)
        snprintf(limit, sizeof(limit), "%d ms", ms);
    else
        snprintf(limit, sizeof(limit), "%d s", ms / 1000 + (ms % 1000 != 0));
    f->error_text = std::string("Transfer of ") + f->path + " took longer than " + limit;
    return f->error_text.c_str();
}

static bool cancelled(const Fetch* f) {
    return f->limits.cancel && f->limits.cancel->load();
}

// Reads the answer under the request's limits: waits in short slices so that a
// cancel, the deadline (from start_ms) and the time limit per read are seen,
// and never holds more than the largest head and max_body bytes (plus one to
// tell a longer body); once the head is seen, a body longer than max_body ends
// the request at once. Same contract as fetchReadAnswer.
static const char* fetchReadLimited(Fetch* f, TarnSocket s, long long start_ms, char** buffer_out, size_t* count_out) {
    const FetchLimits& lim = f->limits;
    size_t max_answer = fetchGetMaxAnswerSize();
    int timeout = fetchGetTimeout();
    size_t count = 0, head_len = 0, room = 1;
    char* buffer = (char*)malloc(room);
    assert_util(buffer);
    long long idle_since = nowMs();
    auto fail = [&](const char* error) {
        free(buffer);
        return error;
    };
    for (;;) {
        if (cancelled(f))
            return fail(ERR_CANCELLED);
        long long now = nowMs();
        long long wait = timeout - (now - idle_since);
        if (wait <= 0)
            return fail(ERR_READ);
        if (lim.deadline_ms > 0) {
            long long left = lim.deadline_ms - (now - start_ms);
            if (left <= 0)
                return fail(deadlineError(f));
            wait = std::min(wait, left);
        }
        if (lim.cancel)
            wait = std::min(wait, 100LL);
        NetPollItem item = {s, false, false};
        int ready = netPoll(&item, 1, (int)wait);
        if (ready < 0 && netLastError() != NET_ERROR_INTERRUPTED)
            return fail(ERR_READ);
        if (ready <= 0)
            continue;
        // The most this answer may still hold, plus one byte to see a longer one.
        size_t cap = max_answer;
        if (lim.max_body)
            cap = std::min(cap, (head_len ? head_len : (size_t)FETCH_MAX_HEAD) + lim.max_body);
        size_t want = cap + 1 > count ? std::min((size_t)BLOCK_SIZE, cap + 1 - count) : 1;
        if (!growBuffer(&buffer, &room, count + want + 1, cap + 2))
            return fail(ERR_TOO_LARGE);
        long n = netRecv(s, buffer + count, want, true);
        if (n < 0) {
            if (netLastError() == NET_ERROR_INTERRUPTED || netLastError() == NET_ERROR_WOULD_BLOCK)
                continue;
            return fail(ERR_READ);
        }
        if (n == 0)
            break;
        size_t before = count;
        count += (size_t)n;
        idle_since = nowMs();
        if (!head_len) {
            // The head ends at the first empty line (searched from a little
            // before the new bytes).
            size_t from = before > 3 ? before - 3 : 0;
            const char* end = findBytes(buffer + from, count - from, "\r\n\r\n", 4);
            if (end)
                head_len = (size_t)(end - buffer) + 4;
            size_t announced = 0;
            if (head_len && lim.announced_rate > 0 && findContentLength(buffer, head_len, &announced)) {
                long long ms = lim.announced_base_ms + (long long)(announced / (size_t)lim.announced_rate) * 1000 +
                               (long long)(announced % (size_t)lim.announced_rate) * 1000 / lim.announced_rate;
                if (lim.deadline_ms <= 0 || ms < lim.deadline_ms)
                    f->limits.deadline_ms = (int)std::max(ms, 1LL);
            }
        }
        // An answer whose head has not ended within the largest head is
        // refused as such, not as a body over its limit: once that many
        // bytes have come without its end, it cannot end within them.
        if (!head_len && count >= FETCH_MAX_HEAD && strncasecmp(buffer, "HTTP/1.", 7) == 0)
            return fail(ERR_HEAD_TOO_LONG);
        if (lim.max_body && head_len)
            cap = std::min(cap, head_len + lim.max_body);
        if (count > max_answer || (lim.max_body && count > cap))
            return fail(ERR_TOO_LARGE);
        if (f->progress)
            f->progress(f->userdata, (int)n);
    }
    buffer[count] = 0;
    *buffer_out = buffer;
    *count_out = count;
    return nullptr;
}

// Builds the multipart form of a post: the plain fields (sent as one block)
// and the total length of everything sent after the head.
static void buildForm(Fetch* f, const char* boundary, std::string* plain_fields, long long* content_length) {
    *content_length = 0;
    for (int i = _arrayGetSize(&f->params) - 1; i >= 0; i--) {
        PostParam* p = f->params[i];
        std::string part = "--";
        part += boundary;
        part += "\r\nContent-Disposition: form-data; name=\"";
        part += p->name;
        part += "\"";
        if (p->is_file) {
            part += "; filename=\"";
            part += p->value;
            part += "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
            *content_length += (long long)part.size() + fileWrapSize(p->value) + 2;
        } else {
            part += "\r\n\r\n";
            part += p->value;
            part += "\r\n";
            *content_length += (long long)part.size();
            *plain_fields += part;
        }
    }
    *content_length += (long long)strlen(boundary) + 4;
}

// Sends the file fields of a post, last param first. Returns null or the error.
static const char* sendFileFields(Fetch* f, TarnSocket s, const char* boundary) {
    for (int i = _arrayGetSize(&f->params) - 1; i >= 0; i--) {
        PostParam* p = f->params[i];
        if (!p->is_file)
            continue;
        std::string pre = "--";
        pre += boundary;
        pre += "\r\nContent-Disposition: form-data; name=\"";
        pre += p->name;
        pre += "\"; filename=\"";
        pre += p->value;
        pre += "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        if (!sendAll(s, pre.data(), pre.size()))
            return "Error sending pre-file field data";
        FileWrap* file = fileWrapOpen(p->value, nullptr);
        if (file) {
            char chunk[8192];
            for (;;) {
                unsigned got = fileWrapRead(file, chunk, sizeof(chunk));
                if (!got)
                    break;
                if (!sendAll(s, chunk, got)) {
                    fileWrapClose(file);
                    return "Error sending file data";
                }
                if (f->progress)
                    f->progress(f->userdata, (int)got);
            }
            fileWrapClose(file);
        }
        if (!sendAll(s, "\r\n", 2))
            return "Error sending post-file CRLF";
    }
    return nullptr;
}

static void fetchRun(Fetch* f) {
    TarnSocket s = TARN_NO_SOCKET;
    int timeout = fetchGetTimeout();
    long long start_ms = nowMs();
    if (f->limits.deadline_ms > 0)
        timeout = std::min(timeout, f->limits.deadline_ms);
    sockaddr_in addr;
    if (!f->path) {
        fetchFail(f, s, ERR_BAD_PATH);
        return;
    }
    if (!tarnNetGetHostByName(f->host, f->port, &addr)) {
        fetchFail(f, s, tarnNetErrorMessage(TNET_ERROR_INVALID_HOST));
        return;
    }
    s = netSocketOpen();
    if (s == TARN_NO_SOCKET) {
        fetchFail(f, s, "Error creating socket");
        return;
    }
    disableTCPdelay(s);
    if (!tarnNetSocketConnectTimeout(s, &addr, timeout)) {
        fetchFail(f, s, cancelled(f) ? ERR_CANCELLED : tarnNetErrorMessage(TNET_ERROR_CONNECT_FAILED));
        return;
    }
    netSetTimeouts(s, timeout);
    if (f->progress)
        f->progress(f->userdata, 0);

    std::string head;
    {
        int n = _scprintf("%s %s HTTP/1.0\r\nHost: %s\r\nConnection: close\r\nUser-Agent: libTarn/1.0\r\n", f->method,
                          f->path, f->host);
        head.resize((size_t)n + 1);
        sprintf_s(&head[0], head.size(),
                  "%s %s HTTP/1.0\r\nHost: %s\r\nConnection: close\r\nUser-Agent: libTarn/1.0\r\n", f->method, f->path,
                  f->host);
        head.resize((size_t)n);
    }
    bool is_post = f->method == METHOD_POST;
    char boundary[64] = "";
    std::string plain_fields;
    if (!is_post) {
        head += "Accept: */*\r\n";
    } else {
        sprintf_s(boundary, "----------%d%d", rand(), rand());
        long long content_length = 0;
        buildForm(f, boundary, &plain_fields, &content_length);
        char extra[256];
        sprintf_s(extra,
                  "Content-Type: multipart/form-data; boundary=%s\r\nCache-Control: no-cache\r\n"
                  "Content-Length: %lld\r\n",
                  boundary, content_length);
        head += extra;
    }
    head += "\r\n";
    if (!sendAll(s, head.data(), head.size())) {
        fetchFail(f, s, "Error sending http request");
        return;
    }
    if (is_post) {
        if (!plain_fields.empty() && !sendAll(s, plain_fields.data(), plain_fields.size())) {
            fetchFail(f, s, "Error sending form fields");
            return;
        }
        if (const char* err = sendFileFields(f, s, boundary)) {
            fetchFail(f, s, err);
            return;
        }
        std::string post_end = "--";
        post_end += boundary;
        post_end += "--";
        if (!sendAll(s, post_end.data(), post_end.size())) {
            fetchFail(f, s, "Error sending postamble");
            return;
        }
    }

    char* buffer = nullptr;
    size_t count = 0;
    bool limited = f->limits.max_body || f->limits.deadline_ms > 0 || f->limits.cancel;
    const char* read_error =
        limited ? fetchReadLimited(f, s, start_ms, &buffer, &count) : fetchReadAnswer(f, s, &buffer, &count);
    netSocketClose(s);
    s = TARN_NO_SOCKET;
    if (read_error) {
        fetchFail(f, s, read_error);
        return;
    }
    FetchAnswer answer;
    fetchInterpretAnswer(buffer, count, &answer);
    if (answer.error)
        f->done(f->userdata, answer.error, nullptr, 0);
    else
        f->done(f->userdata, nullptr, answer.body, answer.length);
}

static void startRequest(const char* method, const char* host, int port, char* path, PostParam** params,
                         FetchDoneCallback done, FetchProgressCallback progress, void* userdata,
                         const FetchLimits& limits = FetchLimits()) {
    sockStartup();
    Fetch* f = new Fetch();
    f->method = method;
    f->host = strdup(host ? host : "");
    assert_util(f->host);
    f->port = port;
    f->path = path;
    f->userdata = userdata;
    f->params = params;
    f->done = std::move(done);
    f->progress = std::move(progress);
    f->limits = limits;
    asyncInNewThread([f]() {
        fetchRun(f);
        Fetch::destroy(f);
    });
}

void fetch(const char* host, int port, const char* path, FetchDoneCallback done, FetchProgressCallback progress,
           void* userdata) {
    startRequest(METHOD_GET, host, port, fetchNormalisePath(path), nullptr, std::move(done), std::move(progress),
                 userdata);
}

void fetchLimited(const char* host, int port, const char* path, const FetchLimits& limits, FetchDoneCallback done,
                  FetchProgressCallback progress, void* userdata) {
    startRequest(METHOD_GET, host, port, fetchNormalisePath(path), nullptr, std::move(done), std::move(progress),
                 userdata, limits);
}

void fetch(const char* host, int port, const char* path, FetchDoneCallback done) {
    fetch(host, port, path, std::move(done), FetchProgressCallback(), nullptr);
}

void post(const char* host, int port, const char* path, PostParam** params, FetchDoneCallback done,
          FetchProgressCallback progress, void* userdata) {
    startRequest(METHOD_POST, host, port, fetchNormalisePath(path), params, std::move(done), std::move(progress),
                 userdata);
}
