// Feeds arbitrary bytes to a message link through a socket pair, cut into
// chunks chosen by the input, and checks every event against the bytes sent:
// each data or connect event must re-encode to exactly the next bytes of the
// stream, and the stream must end in one disconnect.
#include "TarnNet.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

static void check(bool ok) {
    if (!ok)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 200000)
        return 0;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 0;
    int big = 1 << 20;
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
    TarnNetLink* link = new TarnNetLink(pair[0]);
    u32 seed = data[0] * 2654435761u + 1;
    const u8* stream = data + 1;
    size_t stream_size = size - 1;
    std::string decoded;  // the bytes the events stand for
    size_t sent = 0;
    bool disconnected = false;
    while (!disconnected) {
        if (sent < stream_size) {
            seed = seed * 1103515245u + 12345u;
            size_t chunk = 1 + (seed >> 16) % 64;
            if (chunk > stream_size - sent)
                chunk = stream_size - sent;
            ssize_t n = send(pair[1], stream + sent, chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += (size_t)n;
        } else if (pair[1] != -1) {
            close(pair[1]);
            pair[1] = -1;
        }
        while (TarnNetEvent* ev = link->linkGetNextEvent()) {
            if (ev->type == TNET_EVENT_DISCONNECT) {
                check(ev->data == nullptr && ev->size == 0 && ev->id == 1);
                disconnected = true;
                tarnNetEventDestroy(ev);
                break;
            }
            check(ev->type == TNET_EVENT_CONNECT || ev->type == TNET_EVENT_DATA);
            check(ev->size <= TNET_MAX_PAYLOAD && ev->data && ev->data[ev->size] == 0);
            u8 h[TNET_HEADER_SIZE];
            tarnNetEncodeHeader(h, ev->type, ev->id, ev->size);
            decoded.append((const char*)h, TNET_HEADER_SIZE);
            decoded.append(ev->data, ev->size);
            tarnNetEventDestroy(ev);
        }
    }
    check(decoded.size() <= stream_size && memcmp(decoded.data(), stream, decoded.size()) == 0);
    // Whatever follows the last whole message is not a whole valid message.
    TarnNetHeader rest;
    TarnNetHeaderStatus st = tarnNetDecodeHeader(stream + decoded.size(), stream_size - decoded.size(), &rest);
    check(st != TNET_HEADER_OK || stream_size - decoded.size() < TNET_HEADER_SIZE + (size_t)rest.length);
    delete link;
    if (pair[1] != -1)
        close(pair[1]);
    return 0;
}
