// TCP message links: framed messages (a 12-byte little-endian header and a
// payload) over TCP, a client connect, and a server that accepts connections
// on a worker and hands their messages to the main thread one event at a time.
//
// Every link socket is non-blocking: a poll never waits for a peer, an event is
// made only once a whole message has been buffered, and sends that the socket
// cannot take at once wait in a per-link queue that later polls and sends
// write out.
#pragma once

#include "utilTypes.h"

#include <cstdint>
#include <functional>

// A socket: a descriptor on Linux, the bits of a WinSock SOCKET on Windows
// (pointer-sized there); -1 is no socket on both.
#ifdef _WIN32
typedef intptr_t TarnSocket;
#else
typedef int TarnSocket;
#endif

struct ParseInfo;
struct sockaddr_in;
class TarnNetServer;
class TarnNetLink;
struct TarnNetLinkPrivate;
struct TarnNetServerPrivate;

enum TarnNetEventType {
    TNET_EVENT_CONNECT = 0,
    TNET_EVENT_DISCONNECT = 1,  // made locally, never sent
    TNET_EVENT_DATA = 2,
};

enum TarnNetError {
    TNET_ERROR_NONE = 0,
    TNET_ERROR_UNKNOWN = 1,
    TNET_ERROR_INVALID_PORT = 2,
    TNET_ERROR_INVALID_HOST = 3,
    TNET_ERROR_TIMEOUT = 4,
    TNET_ERROR_BUFFER_FULL = 5,
    TNET_ERROR_SERVER_FULL = 6,
    TNET_ERROR_CONNECT_FAILED = 7,
};

// Size of the message header on the wire: type, id and payload length, each a
// little-endian 32-bit word.
#define TNET_HEADER_SIZE 12
// Largest payload a message may carry (inclusive).
#define TNET_MAX_PAYLOAD 0x100000

// One received event. Owned by whoever received it; release it with
// tarnNetEventDestroy.
struct TarnNetEvent {
    TarnNetEventType type;
    TarnNetLink* link;
    u32 id;      // the header's id; for a disconnect the link's TarnNetError (1 when none)
    u32 size;    // payload length, 0 for a disconnect
    char* data;  // size + 1 bytes: the payload and a NUL; null for a disconnect
};

// ---------------------------------------------------------------------------
// Message framing (pure functions over bytes; the links use them, and they can
// be driven without sockets)

enum TarnNetHeaderStatus {
    TNET_HEADER_INCOMPLETE = 0,  // fewer than 12 bytes
    TNET_HEADER_OK = 1,
    TNET_HEADER_TOO_LARGE = 2,  // length above TNET_MAX_PAYLOAD
    TNET_HEADER_BAD_TYPE = 3,   // type neither connect (0) nor data (2)
};

struct TarnNetHeader {
    u32 type;
    u32 id;
    u32 length;
};

// Writes the 12-byte header for (type, id, length) into out (little-endian).
// out must hold TNET_HEADER_SIZE bytes.
void tarnNetEncodeHeader(u8* out, u32 type, u32 id, u32 length);
// Reads and validates a header from the first avail bytes of bytes. header is
// filled whenever 12 bytes are present (also for the error results, so the
// caller can report the bad type). bytes may be null when avail is 0.
TarnNetHeaderStatus tarnNetDecodeHeader(const u8* bytes, size_t avail, TarnNetHeader* header);

// ---------------------------------------------------------------------------
// Socket functions

// Prepares the socket layer once per process (Windows: WinSock 2.2, a failure
// is a check; Linux: nothing to do). Safe to call from any thread at once.
void sockStartup();
// Sets TCP_NODELAY on the socket; returns the setsockopt result (0 on success).
int disableTCPdelay(TarnSocket socket);
// Reads from a blocking socket until n bytes have arrived. Returns n, or the
// number read so far when the peer closed first; -1 on a read error or a
// receive time-out (the bytes of this call are then not to be used). EINTR is
// retried.
int readFromSocket(TarnSocket fd, char* buffer, int n);
// Resolves host (IPv4 only) with port into *out. False when the host is null,
// empty or holds control characters or blanks, or the lookup fails.
bool tarnNetGetHostByName(const char* host, int port, sockaddr_in* out);
// Connects socket to address, waiting at most tarnNetGetConnectTimeout()
// milliseconds. True when connected. The socket's blocking mode is kept on
// Linux; WinSock cannot report a socket's mode, so on Windows the socket
// comes back blocking (hand in a blocking socket).
bool tarnNetSocketConnect(TarnSocket socket, sockaddr_in* address);
// As tarnNetSocketConnect with its own time limit in milliseconds.
bool tarnNetSocketConnectTimeout(TarnSocket socket, sockaddr_in* address, int timeout_ms);
// Time limit of tarnNetSocketConnect in milliseconds (default 10,000); 0 or
// less restores the default.
void tarnNetSetConnectTimeout(int ms);
// The current time limit of tarnNetSocketConnect in milliseconds (always above 0).
int tarnNetGetConnectTimeout();
// The text of an error ("Unknown error" for values outside 0..7).
const char* tarnNetErrorMessage(TarnNetError error);
// Turns the send-delay simulation on or off: each message is held back by
// min_ms plus a random share of rand_ms (0 = none) until debugTick releases it.
void tarnNetSimulateDelay(bool on, int min_ms, int rand_ms);
// Frees the event and its payload and nulls the caller's pointer; null is ignored.
void tarnNetEventDestroy(TarnNetEvent*& event);

extern bool tarn_net_delay_simulate;
extern int tarn_net_delay_min;
extern int tarn_net_delay_rand;

// ---------------------------------------------------------------------------
// Links

typedef void (*TarnNetLinkDestroyCallback)(TarnNetLink* link);

class TarnNetLink {
public:
    void* owned_block = nullptr;            // freed with the link; nothing sets it
    TarnNetServer* parentServer = nullptr;  // accepting server; null for a client link
    int id = 0;                             // 1, 2, 3, ... per server; 0 for a client link
    bool inert = false;                     // neither reports events nor sends
    TarnNetLinkPrivate* data = nullptr;

    // Socket buffer sizes asked for on every connection (both 262,144).
    static int default_buffer_send;
    static int default_buffer_recv;
    // Most bytes a link keeps queued for sending before it gives up with
    // error 5 (default 16 MiB).
    static size_t max_send_queue;

    // Makes a link around a connected socket (the link owns it; -1 for none).
    // The socket is switched to non-blocking mode.
    explicit TarnNetLink(TarnSocket socket);
    // Disconnects, calls the destroy callback with the link, then frees the
    // owned block, the address text and the private data.
    ~TarnNetLink();
    TarnNetLink(const TarnNetLink&) = delete;
    TarnNetLink& operator=(const TarnNetLink&) = delete;

    // Sends a data message with the given id and length bytes (bytes may be
    // null when length is 0). Never blocks. An inert link does nothing; the
    // link must have a socket and be connected (a check).
    void sendRaw(int id, const void* bytes, int length);
    // Sends a data message whose payload is the record's struct text form
    // (table and record must be valid; same conditions as sendRaw).
    void sendStruct(int id, ParseInfo* table, void* record);
    // As sendStruct and sendRaw with a chosen message type.
    void sendStructInternal(TarnNetEventType type, int id, ParseInfo* table, void* record);
    void sendRawInternal(TarnNetEventType type, int id, const void* bytes, int length);

    // The next event of this link, or null when no whole message is buffered.
    // Never waits. After the disconnect path every call returns another
    // disconnect event. Null for an inert link.
    TarnNetEvent* linkGetNextEvent();
    // Writes out what the send queue holds without waiting; the polls and the
    // sends do this on their own.
    void flushSendQueue();
    // Bytes waiting in the send queue.
    size_t sendQueueSize() const;

    // Closes the socket (after one last non-blocking flush of the send queue)
    // and marks the link not connected.
    void disconnect();
    // Connected and its disconnect not yet reported.
    bool isConnected() const;
    // The peer's numeric address text, made on the first call and kept;
    // "NotConnected" without a socket, "Error" when it cannot be read.
    const char* getAddr();
    // The function called with the link when it is destroyed (null: none).
    void setDestroyCallback(TarnNetLinkDestroyCallback fn);
    // Makes the next poll report a disconnect.
    void simulateServerDisconnect();
    // Records the error; the next poll reports the disconnect with it.
    void fatalError(TarnNetError error);
    // Releases delayed messages whose delay has run out after elapsed_ms.
    void debugTick(unsigned elapsed_ms);
    // The socket descriptor, -1 when there is none.
    TarnSocket getSocket() const;
};

// Connects to host:port and sends the connect message, whose payload is the
// hello record's text form when both hello_table and hello are given, otherwise
// empty. Returns the link, or null with error set (error is left alone on
// success). The int argument is not used.
TarnNetLink* tarnNetLinkConnect(const char* host, int port, int unused, ParseInfo* hello_table, void* hello,
                                TarnNetError& error);
// Runs tarnNetLinkConnect on a worker of the global pool, then on the main
// thread (at the next asyncPumpEvents) calls callback with the link (or null)
// and the error (0 on success). Takes over the hello record: it is destroyed
// and freed afterwards. host is copied.
void tarnNetLinkConnectAsync(const char* host, int port, int unused, ParseInfo* hello_table, void* hello,
                             std::function<void(TarnNetLink*, TarnNetError)> callback);

// ---------------------------------------------------------------------------
// Server

class TarnNetServer {
public:
    bool loopback_only = false;  // listen on 127.0.0.1 only instead of every address
    TarnNetServerPrivate* data = nullptr;

    // A server that is not listening, not loopback-only, with no links.
    TarnNetServer();
    // Stops the accept loop (waiting for it to end), closes the listening
    // socket, and destroys every queued, pending and connected link.
    ~TarnNetServer();
    TarnNetServer(const TarnNetServer&) = delete;
    TarnNetServer& operator=(const TarnNetServer&) = delete;

    // Starts listening on port (0: the system picks one, see getPort) and
    // starts the accept loop on a worker of the global pool. Returns 0 when
    // listening, 1 when the socket or listen failed, 2 when bind failed.
    int startListening(int port);
    // The port being listened on, 0 when not listening.
    int getPort() const;
    // Stops the accept loop and closes the listening socket; links stay.
    // Nothing happens when the server is not listening.
    void stopListening();

    // The next event of any link, or null after sleeping sleep_ms when no link
    // had one. Main thread only. The link of a returned disconnect event stays
    // valid until the next call.
    TarnNetEvent* getNextEvent(int sleep_ms);
    // The connected links (a growable pointer array; null when there are none).
    TarnNetLink** getLinkList();
    // The connected link with that id, or null.
    TarnNetLink* getLink(int id);
    // Disconnects and destroys a connected link of this server (a check) and
    // nulls the caller's pointer. No event is made. Also accepted for the link
    // of the disconnect event the last call returned (destroyed once, now).
    void disconnectClient(TarnNetLink*& link);
    // debugTick of every connected link.
    void debugTick(unsigned elapsed_ms);
    // Does nothing (every link flushes on its own).
    static void flushAllLinks();

    // Most links (queued, pending and connected together) the server keeps;
    // further connections are closed at once (default 64).
    void setMaxLinks(int max_links);
    // Milliseconds a new connection may take to send its connect message
    // before it is dropped (default 10,000).
    void setPendingTimeout(unsigned ms);
};
