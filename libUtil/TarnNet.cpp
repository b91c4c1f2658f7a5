// TCP message links and the message server.
#include "TarnNet.h"

#include "utilArray.h"
#include "utilAssert.h"
#include "utilAsync.h"
#include "utilParser.h"
#include "utilStrSafe.h"
#include "utilSystem.h"
#include "TarnNetSocket.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

int TarnNetLink::default_buffer_send = 262144;
int TarnNetLink::default_buffer_recv = 262144;
size_t TarnNetLink::max_send_queue = 16u << 20;

static std::atomic<int> connect_timeout_ms{10000};

// Guards the accepted-socket queues of every server. A function-local static,
// so that it exists before any static initialiser could use it.
static std::mutex& acceptQueueMutex() {
    static std::mutex m;
    return m;
}

// ---------------------------------------------------------------------------
// Framing

static void putLE32(u8* out, u32 v) {
    out[0] = (u8)v;
    out[1] = (u8)(v >> 8);
    out[2] = (u8)(v >> 16);
    out[3] = (u8)(v >> 24);
}

static u32 getLE32(const u8* in) {
    return (u32)in[0] | ((u32)in[1] << 8) | ((u32)in[2] << 16) | ((u32)in[3] << 24);
}

void tarnNetEncodeHeader(u8* out, u32 type, u32 id, u32 length) {
    putLE32(out, type);
    putLE32(out + 4, id);
    putLE32(out + 8, length);
}

TarnNetHeaderStatus tarnNetDecodeHeader(const u8* bytes, size_t avail, TarnNetHeader* header) {
    if (avail < TNET_HEADER_SIZE)
        return TNET_HEADER_INCOMPLETE;
    header->type = getLE32(bytes);
    header->id = getLE32(bytes + 4);
    header->length = getLE32(bytes + 8);
    if (header->length > TNET_MAX_PAYLOAD)
        return TNET_HEADER_TOO_LARGE;
    if (header->type != TNET_EVENT_CONNECT && header->type != TNET_EVENT_DATA)
        return TNET_HEADER_BAD_TYPE;
    return TNET_HEADER_OK;
}

// ---------------------------------------------------------------------------
// Socket functions

int disableTCPdelay(TarnSocket socket) {
    int one = 1;
    return setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, (const char*)&one, sizeof(one));
}

// The options every connection gets: no send delay and the default buffers.
static void applyConnectionOptions(TarnSocket s) {
    disableTCPdelay(s);
    int snd = TarnNetLink::default_buffer_send;
    int rcv = TarnNetLink::default_buffer_recv;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, (const char*)&snd, sizeof(snd));
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, (const char*)&rcv, sizeof(rcv));
}

int readFromSocket(TarnSocket fd, char* buffer, int n) {
    int got = 0;
    while (got < n) {
        long r = netRecv(fd, buffer + got, (size_t)(n - got), true);
        if (r > 0) {
            got += (int)r;
        } else if (r == 0) {
            break;
        } else if (netLastError() == NET_ERROR_INTERRUPTED) {
            continue;
        } else {
            return -1;
        }
    }
    return got;
}

// A host name may not hold blanks, control characters or DEL: such a name
// can only be a mistake or an attempt to smuggle text into a request.
static bool hostNameIsClean(const char* host) {
    if (!host || !host[0])
        return false;
    for (const unsigned char* p = (const unsigned char*)host; *p; p++) {
        if (*p <= 0x20 || *p == 0x7F)
            return false;
    }
    return true;
}

bool tarnNetGetHostByName(const char* host, int port, sockaddr_in* out) {
    sockStartup();
    if (!hostNameIsClean(host))
        return false;
    char port_text[16];
    sprintf_s(port_text, "%d", port);
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, port_text, &hints, &res) != 0 || !res)
        return false;
    assert_util(res->ai_family == AF_INET);
    sockaddr_in* addr = out;
    memcpy(addr, res->ai_addr, sizeof(sockaddr_in));
    freeaddrinfo(res);
    assert_util(addr->sin_family == AF_INET);
    return true;
}

void tarnNetSetConnectTimeout(int ms) {
    connect_timeout_ms.store(ms > 0 ? ms : 10000);
}

int tarnNetGetConnectTimeout() {
    return connect_timeout_ms.load();
}

bool tarnNetSocketConnect(TarnSocket socket, sockaddr_in* address) {
    return tarnNetSocketConnectTimeout(socket, address, tarnNetGetConnectTimeout());
}

bool tarnNetSocketConnectTimeout(TarnSocket socket, sockaddr_in* address, int timeout_ms) {
    return netConnect(socket, address, timeout_ms);
}

const char* tarnNetErrorMessage(TarnNetError error) {
    switch (error) {
    case TNET_ERROR_NONE: return "No error";
    case TNET_ERROR_UNKNOWN: return "Unknown error";
    case TNET_ERROR_INVALID_PORT: return "Invalid port - most likely something else is already listening on that port";
    case TNET_ERROR_INVALID_HOST: return "Invalid host - most likely couldn't resolve hostname";
    case TNET_ERROR_TIMEOUT: return "Timeout - other side is busy or does not exist";
    case TNET_ERROR_BUFFER_FULL: return "Buffer full - network saturated";
    case TNET_ERROR_SERVER_FULL: return "Server full - too many active connections";
    case TNET_ERROR_CONNECT_FAILED: return "Unable to connect to host";
    }
    devassert_util(false);
    return "Unknown error";
}

void tarnNetEventDestroy(TarnNetEvent*& event) {
    if (!event)
        return;
    free(event->data);
    free(event);
    event = nullptr;
}

// ---------------------------------------------------------------------------
// Links

struct TarnNetLinkPrivate {
    TarnSocket s = TARN_NO_SOCKET;
    bool m_bConnected = false;
    bool disconnected = false;
    bool simulated_disconnect = false;
    char* addr = nullptr;
    TarnNetLinkDestroyCallback destroy_callback = nullptr;
    u32 last_send_time = 0;
    u32 last_receive_time = 0;
    u32 creation_time = 0;
    std::vector<char*> delayed;
    std::vector<u32> delayed_sizes;
    std::vector<u32> delayed_delays;
    TarnNetError error = TNET_ERROR_NONE;

    // Received bytes not yet handed out: [rstart, rend) of rbuf.
    char* rbuf = nullptr;
    size_t rstart = 0, rend = 0, rcap = 0;
    bool peer_closed = false;
    // Bytes waiting to be sent: [sstart, send) of sbuf.
    char* sbuf = nullptr;
    size_t sstart = 0, send = 0, scap = 0;
    // timeGetMS when the link was made (for the pending time-out).
    u64 created_ms = 0;
};

static void closeSocket(TarnSocket& s) {
    netSocketClose(s);
    s = TARN_NO_SOCKET;
}

TarnNetLink::TarnNetLink(TarnSocket socket) {
    data = new TarnNetLinkPrivate;
    data->s = socket;
    data->m_bConnected = socket != TARN_NO_SOCKET;
    data->creation_time = (u32)timeGet();
    data->created_ms = timeGetMS();
    if (socket != TARN_NO_SOCKET)
        netSetNonBlocking(socket, true);
}

TarnNetLink::~TarnNetLink() {
    disconnect();
    if (data->destroy_callback)
        data->destroy_callback(this);
    free(owned_block);
    owned_block = nullptr;
    free(data->addr);
    for (char* m : data->delayed)
        free(m);
    free(data->rbuf);
    free(data->sbuf);
    delete data;
    data = nullptr;
}

TarnSocket TarnNetLink::getSocket() const {
    return data->s;
}

size_t TarnNetLink::sendQueueSize() const {
    return data->send - data->sstart;
}

// Appends bytes to the send queue, growing it as needed.
static void sendQueueAppend(TarnNetLinkPrivate* d, const void* bytes, size_t length) {
    if (!length)
        return;
    if (d->sstart == d->send)
        d->sstart = d->send = 0;
    if (d->send + length > d->scap && d->sstart > 0) {
        memmove(d->sbuf, d->sbuf + d->sstart, d->send - d->sstart);
        d->send -= d->sstart;
        d->sstart = 0;
    }
    if (d->send + length > d->scap) {
        size_t cap = d->scap ? d->scap : 4096;
        while (cap < d->send + length)
            cap *= 2;
        char* nb = (char*)realloc(d->sbuf, cap);
        assert_util(nb);
        d->sbuf = nb;
        d->scap = cap;
    }
    memcpy(d->sbuf + d->send, bytes, length);
    d->send += length;
}

void TarnNetLink::flushSendQueue() {
    TarnNetLinkPrivate* d = data;
    while (d->s != TARN_NO_SOCKET && d->sstart < d->send && !d->error) {
        long n = netSend(d->s, d->sbuf + d->sstart, d->send - d->sstart, nullptr, 0, false);
        NetErrorKind kind = n < 0 ? netLastError() : NET_ERROR_OTHER;
        if (n > 0) {
            d->sstart += (size_t)n;
        } else if (n < 0 && kind == NET_ERROR_INTERRUPTED) {
            continue;
        } else if (n < 0 && kind == NET_ERROR_WOULD_BLOCK) {
            break;
        } else {
            fatalError(TNET_ERROR_UNKNOWN);
        }
    }
    if (d->sstart == d->send || d->error)
        d->sstart = d->send = 0;
}

// Queues and writes one whole message (header, then payload) without waiting.
// A failed write records error 1; more queued bytes than max_send_queue
// record error 5.
static void linkWriteMessage(TarnNetLink* link, const u8* header, const void* payload, size_t length) {
    TarnNetLinkPrivate* d = link->data;
    size_t total = TNET_HEADER_SIZE + length;
    size_t written = 0;
    if (d->sstart == d->send) {
        // Nothing queued: try to hand the whole message to the socket at once.
        for (;;) {
            long n = netSend(d->s, header, TNET_HEADER_SIZE, payload, length, false);
            if (n >= 0) {
                written = (size_t)n;
                break;
            }
            NetErrorKind kind = netLastError();
            if (kind == NET_ERROR_INTERRUPTED)
                continue;
            if (kind == NET_ERROR_WOULD_BLOCK)
                break;
            link->fatalError(TNET_ERROR_UNKNOWN);
            return;
        }
        if (written == total)
            return;
    }
    if (d->send - d->sstart + (total - written) > TarnNetLink::max_send_queue) {
        link->fatalError(TNET_ERROR_BUFFER_FULL);
        return;
    }
    if (written < TNET_HEADER_SIZE) {
        sendQueueAppend(d, header + written, TNET_HEADER_SIZE - written);
        sendQueueAppend(d, payload, length);
    } else {
        sendQueueAppend(d, (const char*)payload + (written - TNET_HEADER_SIZE), total - written);
    }
    link->flushSendQueue();
}

void TarnNetLink::sendRawInternal(TarnNetEventType type, int message_id, const void* bytes, int length) {
    if (inert)
        return;
    assert_util(data->s != TARN_NO_SOCKET && data->m_bConnected);
    assert_util(length >= 0 && (bytes || length == 0));
    if (data->error)
        return;  // the link has failed; the next poll reports it
    data->last_send_time = (u32)timeGet();
    u8 header[TNET_HEADER_SIZE];
    tarnNetEncodeHeader(header, (u32)type, (u32)message_id, (u32)length);
    if (tarn_net_delay_simulate) {
        char* block = (char*)malloc(TNET_HEADER_SIZE + (size_t)length);
        assert_util(block);
        memcpy(block, header, TNET_HEADER_SIZE);
        if (length)
            memcpy(block + TNET_HEADER_SIZE, bytes, (size_t)length);
        int delay = tarn_net_delay_min;
        if (tarn_net_delay_rand)
            delay += rand() % tarn_net_delay_rand;
        for (u32 queued : data->delayed_delays)
            delay -= (int)queued;
        if (delay < 0)
            delay = 0;
        data->delayed.push_back(block);
        data->delayed_sizes.push_back((u32)(TNET_HEADER_SIZE + length));
        data->delayed_delays.push_back((u32)delay);
        return;
    }
    linkWriteMessage(this, header, bytes, (size_t)length);
}

void TarnNetLink::sendRaw(int message_id, const void* bytes, int length) {
    sendRawInternal(TNET_EVENT_DATA, message_id, bytes, length);
}

void TarnNetLink::sendStructInternal(TarnNetEventType type, int message_id, ParseInfo* table, void* record) {
    int length = 0;
    char* text = parserSerialize(record, table, 0, length);
    sendRawInternal(type, message_id, text, length);
    free(text);
}

void TarnNetLink::sendStruct(int message_id, ParseInfo* table, void* record) {
    sendStructInternal(TNET_EVENT_DATA, message_id, table, record);
}

void TarnNetLink::debugTick(unsigned elapsed_ms) {
    TarnNetLinkPrivate* d = data;
    while (elapsed_ms > 0 && !d->delayed.empty()) {
        if (elapsed_ms < d->delayed_delays[0]) {
            d->delayed_delays[0] -= elapsed_ms;
            break;
        }
        elapsed_ms -= d->delayed_delays[0];
        char* block = d->delayed[0];
        u32 size = d->delayed_sizes[0];
        d->delayed.erase(d->delayed.begin());
        d->delayed_sizes.erase(d->delayed_sizes.begin());
        d->delayed_delays.erase(d->delayed_delays.begin());
        if (d->s != TARN_NO_SOCKET && d->m_bConnected && !d->error)
            linkWriteMessage(this, (const u8*)block, block + TNET_HEADER_SIZE, size - TNET_HEADER_SIZE);
        free(block);
        if (d->error)
            break;
    }
}

static TarnNetEvent* makeEvent(TarnNetEventType type, TarnNetLink* link, u32 id, u32 size, char* payload) {
    TarnNetEvent* ev = (TarnNetEvent*)calloc(1, sizeof(TarnNetEvent));
    assert_util(ev);
    ev->type = type;
    ev->link = link;
    ev->id = id;
    ev->size = size;
    ev->data = payload;
    return ev;
}

// Makes sure the receive buffer can hold need bytes from rstart on.
static void recvReserve(TarnNetLinkPrivate* d, size_t need) {
    if (d->rstart == d->rend)
        d->rstart = d->rend = 0;
    if (d->rstart > 0 && d->rstart + need > d->rcap) {
        memmove(d->rbuf, d->rbuf + d->rstart, d->rend - d->rstart);
        d->rend -= d->rstart;
        d->rstart = 0;
    }
    if (d->rstart + need > d->rcap) {
        size_t cap = need < 65536 ? 65536 : need;
        char* nb = (char*)realloc(d->rbuf, cap);
        assert_util(nb);
        d->rbuf = nb;
        d->rcap = cap;
    }
}

TarnNetEvent* TarnNetLink::linkGetNextEvent() {
    if (inert)
        return nullptr;
    TarnNetLinkPrivate* d = data;
    if (d->m_bConnected && !d->simulated_disconnect && !d->error) {
        flushSendQueue();
        while (!d->error) {
            size_t avail = d->rend - d->rstart;
            const u8* p = (const u8*)d->rbuf + d->rstart;
            TarnNetHeader h = {0, 0, 0};
            TarnNetHeaderStatus st = tarnNetDecodeHeader(p, avail, &h);
            if (st == TNET_HEADER_TOO_LARGE) {
                printf_wrapped("Got too large of a packet\n");
                break;
            }
            if (st == TNET_HEADER_BAD_TYPE) {
                printf_wrapped("Got unknown event type (%d), probably corrupt header\n", (int)h.type);
                break;
            }
            if (st == TNET_HEADER_OK && avail >= TNET_HEADER_SIZE + (size_t)h.length) {
                char* payload = (char*)malloc((size_t)h.length + 1);
                assert_util(payload);
                memcpy(payload, p + TNET_HEADER_SIZE, h.length);
                payload[h.length] = 0;
                d->rstart += TNET_HEADER_SIZE + (size_t)h.length;
                if (d->rstart == d->rend) {
                    d->rstart = d->rend = 0;
                    if (d->rcap > 65536) {
                        // Give back the room of a large message once it is out.
                        free(d->rbuf);
                        d->rbuf = nullptr;
                        d->rcap = 0;
                    }
                }
                d->last_receive_time = (u32)timeGet();
                return makeEvent((TarnNetEventType)h.type, this, h.id, h.length, payload);
            }
            if (d->peer_closed) {
                if (st == TNET_HEADER_INCOMPLETE && avail > 0)
                    printf_wrapped("Failed to read header\n");
                break;
            }
            size_t need = st == TNET_HEADER_OK ? TNET_HEADER_SIZE + (size_t)h.length : (size_t)TNET_HEADER_SIZE;
            recvReserve(d, need);
            long n = netRecv(d->s, d->rbuf + d->rend, d->rcap - d->rend, false);
            NetErrorKind kind = n < 0 ? netLastError() : NET_ERROR_OTHER;
            if (n > 0) {
                d->rend += (size_t)n;
            } else if (n == 0) {
                d->peer_closed = true;
            } else if (kind == NET_ERROR_INTERRUPTED) {
                continue;
            } else if (kind == NET_ERROR_WOULD_BLOCK) {
                return nullptr;
            } else {
                break;  // read failed: the disconnect path, nothing printed
            }
        }
    }
    // Disconnect path.
    closeSocket(d->s);
    d->disconnected = true;
    d->m_bConnected = false;
    d->sstart = d->send = 0;
    return makeEvent(TNET_EVENT_DISCONNECT, this, d->error ? (u32)d->error : 1u, 0, nullptr);
}

void TarnNetLink::disconnect() {
    if (data->s != TARN_NO_SOCKET) {
        flushSendQueue();
        closeSocket(data->s);
    }
    data->m_bConnected = false;
}

bool TarnNetLink::isConnected() const {
    return data->m_bConnected && !data->disconnected;
}

const char* TarnNetLink::getAddr() {
    if (data->addr)
        return data->addr;
    if (data->s == TARN_NO_SOCKET)
        return "NotConnected";
    sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    if (getpeername(data->s, (sockaddr*)&ss, &len) != 0)
        return "Error";
    char host[NI_MAXHOST];
    if (getnameinfo((sockaddr*)&ss, len, host, sizeof(host), nullptr, 0, NI_NUMERICHOST) != 0)
        data->addr = strdup("Error");
    else
        data->addr = strdup(host);
    assert_util(data->addr);
    return data->addr;
}

void TarnNetLink::setDestroyCallback(TarnNetLinkDestroyCallback fn) {
    data->destroy_callback = fn;
}

void TarnNetLink::simulateServerDisconnect() {
    data->simulated_disconnect = true;
}

void TarnNetLink::fatalError(TarnNetError error) {
    data->error = error;
}

// ---------------------------------------------------------------------------
// Client side

TarnNetLink* tarnNetLinkConnect(const char* host, int port, int unused, ParseInfo* hello_table, void* hello,
                                TarnNetError& error) {
    (void)unused;
    sockStartup();
    sockaddr_in addr;
    if (!tarnNetGetHostByName(host, port, &addr)) {
        error = TNET_ERROR_INVALID_HOST;
        return nullptr;
    }
    TarnSocket s = netSocketOpen();
    if (s == TARN_NO_SOCKET) {
        error = TNET_ERROR_UNKNOWN;
        return nullptr;
    }
    applyConnectionOptions(s);
    if (!tarnNetSocketConnect(s, &addr)) {
        netSocketClose(s);
        error = TNET_ERROR_CONNECT_FAILED;
        return nullptr;
    }
    TarnNetLink* link = new TarnNetLink(s);
    if (hello_table && hello)
        link->sendStructInternal(TNET_EVENT_CONNECT, 0, hello_table, hello);
    else
        link->sendRawInternal(TNET_EVENT_CONNECT, 0, nullptr, 0);
    return link;
}

void tarnNetLinkConnectAsync(const char* host, int port, int unused, ParseInfo* hello_table, void* hello,
                             std::function<void(TarnNetLink*, TarnNetError)> callback) {
    char* host_copy = strdup(host ? host : "");
    assert_util(host_copy);
    asyncInNewThread([=]() {
        TarnNetError error = TNET_ERROR_NONE;
        TarnNetLink* link = tarnNetLinkConnect(host_copy, port, unused, hello_table, hello, error);
        asyncNextTick([=]() {
            callback(link, error);
            if (hello_table && hello)
                parserDestroy(hello, hello_table, true);
            free(host_copy);
        });
    });
}

// ---------------------------------------------------------------------------
// Server

struct TarnNetAccepted {
    TarnSocket socket;
    TarnNetLink* link;
};

// State shared by the main thread and the accept loop. It is reference
// counted so that whichever side lets go last frees it.
struct TarnNetAcceptShared {
    std::atomic<int> refs{1};
    std::atomic<bool> stop{false};
    std::atomic<int> live_links{0};  // queued + pending + connected
    std::atomic<int> max_links{64};
    TarnSocket listen_socket = TARN_NO_SOCKET;
    NetWake wake;
    std::vector<TarnNetAccepted*> queue;  // guarded by acceptQueueMutex()
    std::mutex done_mutex;
    std::condition_variable done_cond;
    bool loop_done = false;
};

static void sharedRelease(TarnNetAcceptShared* sh) {
    if (sh->refs.fetch_sub(1) == 1) {
        for (TarnNetAccepted* a : sh->queue) {
            netSocketClose(a->socket);
            free(a);
        }
        delete sh;
    }
}

struct TarnNetServerPrivate {
    bool initialised = false;
    sockaddr_in address;
    TarnNetAcceptShared* shared = nullptr;  // while listening
    std::vector<TarnNetAccepted*> pending;
    TarnNetLink** links = nullptr;  // growable array of connected links
    TarnNetLink* link_to_destroy = nullptr;
    int link_counter = 0;
    int max_links = 64;
    unsigned pending_timeout_ms = 10000;
};

TarnNetServer::TarnNetServer() {
    data = new TarnNetServerPrivate;
    memset(&data->address, 0, sizeof(data->address));
}

// Destroys a link that belongs to this server and gives its place back.
static void serverDestroyLink(TarnNetServerPrivate* d, TarnNetLink* link) {
    delete link;
    if (d->shared)
        d->shared->live_links.fetch_sub(1);
}

TarnNetServer::~TarnNetServer() {
    stopListening();
    if (data->link_to_destroy) {
        delete data->link_to_destroy;
        data->link_to_destroy = nullptr;
    }
    for (TarnNetAccepted* a : data->pending) {
        delete a->link;
        free(a);
    }
    for (int i = 0; i < _arrayGetSize(&data->links); i++)
        delete data->links[i];
    _arrayDestroy(&data->links);
    delete data;
    data = nullptr;
}

// The accept loop: waits on the listening socket and the wake, accepts
// connections, and queues them for the main thread. Connections above the
// link limit are closed at once. When accept runs out of descriptors or
// buffers the loop waits a little before it tries again instead of spinning.
static void acceptLoop(TarnNetAcceptShared* sh) {
    NetPollItem items[2] = {{sh->wake.wait_on, false, false}, {sh->listen_socket, false, false}};
    bool back_off = false;
    while (!sh->stop.load()) {
        // While backing off only the wake is watched, for 100 ms.
        int pr = back_off ? netPoll(items, 1, 100) : netPoll(items, 2, -1);
        back_off = false;
        if (sh->stop.load())
            break;
        if (pr < 0) {
            back_off = netLastError() != NET_ERROR_INTERRUPTED;
            continue;
        }
        if (pr == 0 || !items[1].ready)
            continue;
        for (;;) {
            TarnSocket s = netAccept(sh->listen_socket);
            if (s == TARN_NO_SOCKET) {
                NetErrorKind kind = netLastError();
                if (kind == NET_ERROR_INTERRUPTED || kind == NET_ERROR_ABORTED)
                    continue;
                // Out of descriptors, buffers or memory, and the rest, wait a little.
                back_off = kind != NET_ERROR_WOULD_BLOCK;
                break;
            }
            if (sh->live_links.load() >= sh->max_links.load()) {
                netSocketClose(s);  // server full
                continue;
            }
            applyConnectionOptions(s);
            TarnNetAccepted* a = (TarnNetAccepted*)calloc(1, sizeof(TarnNetAccepted));
            assert_util(a);
            a->socket = s;
            a->link = nullptr;
            sh->live_links.fetch_add(1);
            std::lock_guard<std::mutex> lock(acceptQueueMutex());
            sh->queue.push_back(a);
        }
    }
    {
        std::lock_guard<std::mutex> lock(sh->done_mutex);
        sh->loop_done = true;
    }
    sh->done_cond.notify_all();
    sharedRelease(sh);
}

// First-time set-up of a server: the socket layer and the address family.
// The family is always IPv4, so the machine's own host name is not looked up:
// a machine whose name does not resolve can still listen.
static void serverInit(TarnNetServerPrivate* d) {
    if (d->initialised)
        return;
    sockStartup();
    d->address.sin_family = AF_INET;
    d->initialised = true;
}

int TarnNetServer::startListening(int port) {
    TarnNetServerPrivate* d = data;
    serverInit(d);
    if (d->shared)
        stopListening();
    d->address.sin_addr.s_addr = htonl(loopback_only ? INADDR_LOOPBACK : INADDR_ANY);
    d->address.sin_port = htons((u16)port);

    TarnSocket s = netSocketOpen();
    if (s == TARN_NO_SOCKET)
        return TNET_ERROR_UNKNOWN;
    disableTCPdelay(s);
    netSetListenOptions(s);
    if (bind(s, (sockaddr*)&d->address, sizeof(d->address)) != 0) {
        netSocketClose(s);
        return TNET_ERROR_INVALID_PORT;
    }
    if (listen(s, 3) != 0) {
        netSocketClose(s);
        return TNET_ERROR_UNKNOWN;
    }
    netSetNonBlocking(s, true);
    TarnNetAcceptShared* sh = new TarnNetAcceptShared;
    if (!netWakeOpen(&sh->wake)) {
        netSocketClose(s);
        delete sh;
        return TNET_ERROR_UNKNOWN;
    }
    sh->listen_socket = s;
    sh->max_links.store(d->max_links);
    // Links adopted before a restart still count against the limit.
    sh->live_links.store((int)d->pending.size() + _arrayGetSize(&d->links));
    sh->refs.store(2);  // this server and the accept loop
    d->shared = sh;
    asyncInNewThread([sh]() { acceptLoop(sh); });
    return TNET_ERROR_NONE;
}

int TarnNetServer::getPort() const {
    if (!data->shared)
        return 0;
    sockaddr_in a;
    socklen_t len = sizeof(a);
    if (getsockname(data->shared->listen_socket, (sockaddr*)&a, &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

void TarnNetServer::stopListening() {
    TarnNetAcceptShared* sh = data->shared;
    if (!sh)
        return;
    sh->stop.store(true);
    netWakeSignal(&sh->wake);
    {
        std::unique_lock<std::mutex> lock(sh->done_mutex);
        sh->done_cond.wait(lock, [sh] { return sh->loop_done; });
    }
    netSocketClose(sh->listen_socket);
    netWakeClose(&sh->wake);
    // Connections accepted but not yet adopted are dropped with the loop.
    {
        std::lock_guard<std::mutex> lock(acceptQueueMutex());
        for (TarnNetAccepted* a : sh->queue) {
            netSocketClose(a->socket);
            free(a);
        }
        sh->queue.clear();
    }
    data->shared = nullptr;
    sharedRelease(sh);
}

void TarnNetServer::setMaxLinks(int max_links) {
    data->max_links = max_links > 0 ? max_links : 1;
    if (data->shared)
        data->shared->max_links.store(data->max_links);
}

void TarnNetServer::setPendingTimeout(unsigned ms) {
    data->pending_timeout_ms = ms;
}

TarnNetEvent* TarnNetServer::getNextEvent(int sleep_ms) {
    TarnNetServerPrivate* d = data;
    if (d->link_to_destroy) {
        serverDestroyLink(d, d->link_to_destroy);
        d->link_to_destroy = nullptr;
    }
    if (d->shared) {
        std::lock_guard<std::mutex> lock(acceptQueueMutex());
        std::vector<TarnNetAccepted*>& q = d->shared->queue;
        while (!q.empty()) {
            TarnNetAccepted* a = q.back();
            q.pop_back();
            a->link = new TarnNetLink(a->socket);
            a->link->parentServer = this;
            a->link->id = ++d->link_counter;
            d->pending.push_back(a);
        }
    }
    u64 now = timeGetMS();
    for (size_t i = 0; i < d->pending.size();) {
        TarnNetAccepted* a = d->pending[i];
        TarnNetEvent* ev = a->link->linkGetNextEvent();
        if (!ev) {
            if (now - a->link->data->created_ms < d->pending_timeout_ms) {
                i++;
                continue;
            }
            // Never sent its connect message in time: dropped like a bad first message.
        }
        TarnNetLink* link = a->link;
        d->pending[i] = d->pending.back();
        d->pending.pop_back();
        free(a);
        if (ev && ev->type == TNET_EVENT_CONNECT) {
            _arrayAdd(&d->links, link);
            return ev;
        }
        tarnNetEventDestroy(ev);
        serverDestroyLink(d, link);
    }
    for (int i = 0; i < _arrayGetSize(&d->links); i++) {
        TarnNetLink* link = d->links[i];
        TarnNetEvent* ev = link->linkGetNextEvent();
        if (!ev)
            continue;
        if (ev->type == TNET_EVENT_DISCONNECT) {
            _arrayRemoveIdx(&d->links, i);
            d->link_to_destroy = link;
        }
        return ev;
    }
    if (sleep_ms > 0)
        utilSleep((unsigned)sleep_ms);
    return nullptr;
}

TarnNetLink** TarnNetServer::getLinkList() {
    return data->links;
}

TarnNetLink* TarnNetServer::getLink(int id) {
    for (int i = 0; i < _arrayGetSize(&data->links); i++) {
        if (data->links[i]->id == id)
            return data->links[i];
    }
    return nullptr;
}

void TarnNetServer::disconnectClient(TarnNetLink*& link) {
    assert_util(link->parentServer == this);
    link->disconnect();
    int idx = _arrayFindIdx(&data->links, link);
    if (idx >= 0)
        _arrayRemoveIdx(&data->links, idx);
    // A link whose disconnect the last poll returned is already set to be
    // destroyed by the next poll: destroy it once, here.
    if (link == data->link_to_destroy)
        data->link_to_destroy = nullptr;
    serverDestroyLink(data, link);
    link = nullptr;
}

void TarnNetServer::debugTick(unsigned elapsed_ms) {
    for (int i = 0; i < _arrayGetSize(&data->links); i++)
        data->links[i]->debugTick(elapsed_ms);
}

void TarnNetServer::flushAllLinks() {}
