// TCP message links over real sockets on 127.0.0.1: framing, the server's
// event order and ids, hostile and stalled peers, limits, and the client side.
#include "TarnNet.h"
#include "utilAssert.h"
#include "utilAsync.h"
#include "utilParser.h"
#include "utilSystem.h"
#include "loopbackPort.h"
#include "netTestSupport.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Helpers: a raw peer that speaks the wire format by hand.

TarnSocket rawConnect(int port) {
    return testConnect(port);
}

std::string header(u32 type, u32 id, u32 length) {
    u8 h[TNET_HEADER_SIZE];
    tarnNetEncodeHeader(h, type, id, length);
    return std::string((const char*)h, TNET_HEADER_SIZE);
}

std::string message(u32 type, u32 id, const std::string& payload) {
    return header(type, id, (u32)payload.size()) + payload;
}

void rawSend(TarnSocket s, const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        long n = testSend(s, bytes.data() + off, bytes.size() - off);
        ASSERT_GT(n, 0);
        off += (size_t)n;
    }
}

// Reads exactly n bytes (or fewer when the peer closes or 3 s pass).
std::string rawRead(TarnSocket s, size_t n) {
    std::string out;
    u64 deadline = timeGetMS() + 3000;
    while (out.size() < n && timeGetMS() < deadline) {
        if (!testReadable(s, 50))
            continue;
        char buf[65536];
        size_t want = n - out.size() < sizeof(buf) ? n - out.size() : sizeof(buf);
        long r = testRecv(s, buf, want);
        if (r <= 0)
            break;
        out.append(buf, (size_t)r);
    }
    return out;
}

// True when the peer closed the connection within 3 s.
bool rawSeesClose(TarnSocket s) {
    u64 deadline = timeGetMS() + 3000;
    while (timeGetMS() < deadline) {
        if (!testReadable(s, 50))
            continue;
        char buf[256];
        long r = testRecv(s, buf, sizeof(buf));
        if (r <= 0)
            return true;
    }
    return false;
}

// Polls the server until it has an event (at most 3 s).
TarnNetEvent* waitEvent(TarnNetServer& srv, int timeout_ms = 3000) {
    u64 deadline = timeGetMS() + (u64)timeout_ms;
    do {
        if (TarnNetEvent* ev = srv.getNextEvent(1))
            return ev;
    } while (timeGetMS() < deadline);
    return nullptr;
}

TarnNetEvent* waitLinkEvent(TarnNetLink* link, int timeout_ms = 3000) {
    u64 deadline = timeGetMS() + (u64)timeout_ms;
    do {
        if (TarnNetEvent* ev = link->linkGetNextEvent())
            return ev;
        if (link->getSocket() != TARN_NO_SOCKET)
            testReadable(link->getSocket(), 1);
    } while (timeGetMS() < deadline);
    return nullptr;
}

struct Server {
    TarnNetServer srv;
    int port = 0;
    Server() {
        srv.loopback_only = true;
        EXPECT_EQ(srv.startListening(0), 0);
        port = srv.getPort();
        EXPECT_GT(port, 0);
    }
    // Connects a raw peer, sends its connect message and returns it after the
    // server has reported the connect (the event is checked and released).
    TarnSocket connectPeer(const std::string& hello = "", TarnNetLink** link_out = nullptr) {
        TarnSocket s = rawConnect(port);
        rawSend(s, message(TNET_EVENT_CONNECT, 0, hello));
        TarnNetEvent* ev = waitEvent(srv);
        EXPECT_NE(ev, nullptr);
        if (ev) {
            EXPECT_EQ(ev->type, TNET_EVENT_CONNECT);
            EXPECT_EQ(std::string(ev->data, ev->size), hello);
            if (link_out)
                *link_out = ev->link;
            tarnNetEventDestroy(ev);
        }
        return s;
    }
};

// ---------------------------------------------------------------------------
// Framing and texts

TEST(TarnNetFraming, HeaderIsLittleEndianTypeIdLength) {
    u8 h[TNET_HEADER_SIZE];
    tarnNetEncodeHeader(h, 2, 7, 0x01020304);
    const u8 expected[] = {2, 0, 0, 0, 7, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(memcmp(h, expected, sizeof(expected)), 0);
}

TEST(TarnNetFraming, DecodeTable) {
    struct Case {
        u32 type, id, length;
        size_t avail;
        TarnNetHeaderStatus status;
    } cases[] = {
        {0, 0, 0, 12, TNET_HEADER_OK},
        {2, 99, 5, 12, TNET_HEADER_OK},
        {2, 1, TNET_MAX_PAYLOAD, 12, TNET_HEADER_OK},
        {2, 1, TNET_MAX_PAYLOAD + 1, 12, TNET_HEADER_TOO_LARGE},
        {2, 1, 0xFFFFFFFFu, 12, TNET_HEADER_TOO_LARGE},
        {1, 0, 0, 12, TNET_HEADER_BAD_TYPE},
        {3, 0, 0, 12, TNET_HEADER_BAD_TYPE},
        {2, 1, 1, 11, TNET_HEADER_INCOMPLETE},
        {2, 1, 1, 0, TNET_HEADER_INCOMPLETE},
    };
    for (const Case& c : cases) {
        u8 h[TNET_HEADER_SIZE];
        tarnNetEncodeHeader(h, c.type, c.id, c.length);
        TarnNetHeader out = {0, 0, 0};
        EXPECT_EQ(tarnNetDecodeHeader(h, c.avail, &out), c.status) << c.type << " " << c.length;
        if (c.status != TNET_HEADER_INCOMPLETE) {
            EXPECT_EQ(out.type, c.type);
            EXPECT_EQ(out.id, c.id);
            EXPECT_EQ(out.length, c.length);
        }
    }
}

TEST(TarnNetFraming, ErrorTexts) {
    const char* texts[] = {
        "No error",
        "Unknown error",
        "Invalid port - most likely something else is already listening on that port",
        "Invalid host - most likely couldn't resolve hostname",
        "Timeout - other side is busy or does not exist",
        "Buffer full - network saturated",
        "Server full - too many active connections",
        "Unable to connect to host",
    };
    for (int i = 0; i < 8; i++)
        EXPECT_STREQ(tarnNetErrorMessage((TarnNetError)i), texts[i]);
    EXPECT_STREQ(tarnNetErrorMessage((TarnNetError)8), "Unknown error");
    ProductionModeOff dev;
    EXPECT_CHECK_FAILS(tarnNetErrorMessage((TarnNetError)42), "false");
}

TEST(TarnNetFraming, EventDestroyNullsAndIgnoresNull) {
    TarnNetEvent* ev = nullptr;
    tarnNetEventDestroy(ev);
    ev = (TarnNetEvent*)calloc(1, sizeof(TarnNetEvent));
    ev->data = (char*)malloc(4);
    tarnNetEventDestroy(ev);
    EXPECT_EQ(ev, nullptr);
}

// ---------------------------------------------------------------------------
// Server: messages and lifecycle

TEST(TarnNetServer, HelloAndMessagesBothWays) {
    Server sv;
    TarnNetLink* link = nullptr;
    TarnSocket s = sv.connectPeer("name \"peer\"\n", &link);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->id, 1);
    EXPECT_EQ(link->parentServer, &sv.srv);
    EXPECT_TRUE(link->isConnected());
    EXPECT_EQ(sv.srv.getLink(1), link);
    EXPECT_EQ(sv.srv.getLink(2), nullptr);
    EXPECT_STREQ(link->getAddr(), "127.0.0.1");
    EXPECT_EQ(link->getAddr(), link->getAddr());

    rawSend(s, message(TNET_EVENT_DATA, 42, "hello server"));
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_DATA);
    EXPECT_EQ(ev->link, link);
    EXPECT_EQ(ev->id, 42u);
    EXPECT_EQ(ev->size, 12u);
    EXPECT_STREQ(ev->data, "hello server");
    tarnNetEventDestroy(ev);

    link->sendRaw(7, "ab", 2);
    const char golden[] = {2, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'};
    EXPECT_EQ(rawRead(s, sizeof(golden)), std::string(golden, sizeof(golden)));

    // Several messages in one write come out one event at a time, in order.
    rawSend(
        s, message(TNET_EVENT_DATA, 1, "one") + message(TNET_EVENT_DATA, 2, "") + message(TNET_EVENT_DATA, 3, "three"));
    const char* expected[] = {"one", "", "three"};
    for (u32 i = 0; i < 3; i++) {
        ev = waitEvent(sv.srv);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(ev->id, i + 1);
        EXPECT_EQ(ev->size, (u32)strlen(expected[i]));
        EXPECT_STREQ(ev->data, expected[i]);
        tarnNetEventDestroy(ev);
    }
    EXPECT_EQ(sv.srv.getNextEvent(0), nullptr);
    testClose(s);
}

TEST(TarnNetServer, EmptyDataMessageHasNulByte) {
    Server sv;
    TarnSocket s = sv.connectPeer();
    rawSend(s, header(TNET_EVENT_DATA, 5, 0));
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_DATA);
    EXPECT_EQ(ev->size, 0u);
    ASSERT_NE(ev->data, nullptr);
    EXPECT_EQ(ev->data[0], 0);
    tarnNetEventDestroy(ev);
    testClose(s);
}

TEST(TarnNetServer, LargestPayloadArrivesWhole) {
    Server sv;
    TarnSocket s = sv.connectPeer();
    std::string payload(TNET_MAX_PAYLOAD, 'x');
    for (size_t i = 0; i < payload.size(); i += 4099)
        payload[i] = (char)('a' + i % 26);
    rawSend(s, message(TNET_EVENT_DATA, 9, payload));
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_DATA);
    ASSERT_EQ(ev->size, (u32)TNET_MAX_PAYLOAD);
    EXPECT_EQ(memcmp(ev->data, payload.data(), payload.size()), 0);
    EXPECT_EQ(ev->data[ev->size], 0);
    tarnNetEventDestroy(ev);
    testClose(s);
}

// A message whose last bytes come in a later chunk is held until it is whole;
// the bytes after it start the next message. Up to a header's size of late
// bytes is where a completeness test that forgets the header goes wrong.
TEST(TarnNetServer, MessageWithLateTailWaitsForItsLastBytes) {
    Server sv;
    TarnNetLink* link = nullptr;
    TarnSocket s = sv.connectPeer("", &link);
    ASSERT_NE(link, nullptr);
    std::string payload = "forty bytes of payload, split near end.";
    payload += '!';
    ASSERT_EQ(payload.size(), 40u);
    for (size_t late : {(size_t)1, (size_t)TNET_HEADER_SIZE, (size_t)TNET_HEADER_SIZE + 1}) {
        SCOPED_TRACE(late);
        std::string bytes = message(TNET_EVENT_DATA, 7, payload);
        rawSend(s, bytes.substr(0, bytes.size() - late));
        // Poll until the server has taken every byte sent so far: nothing may come out.
        u64 deadline = timeGetMS() + 3000;
        int pending = 1;
        while (pending > 0 && timeGetMS() < deadline) {
            TarnNetEvent* early = sv.srv.getNextEvent(0);
            if (early) {
                ADD_FAILURE() << "handed out early: \"" << std::string(early->data, early->size) << "\"";
                tarnNetEventDestroy(early);
            }
            pending = (int)testPending(link->getSocket());
        }
        EXPECT_EQ(pending, 0);
        EXPECT_EQ(sv.srv.getNextEvent(0), nullptr);
        rawSend(s, bytes.substr(bytes.size() - late) + message(TNET_EVENT_DATA, 8, "next"));
        TarnNetEvent* ev = waitEvent(sv.srv);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(ev->id, 7u);
        EXPECT_EQ(std::string(ev->data, ev->size), payload);
        tarnNetEventDestroy(ev);
        ev = waitEvent(sv.srv);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(ev->type, TNET_EVENT_DATA);
        EXPECT_EQ(ev->id, 8u);
        EXPECT_EQ(std::string(ev->data, ev->size), "next");
        tarnNetEventDestroy(ev);
    }
    testClose(s);
}

// Bad headers end the connection with a printed message and a disconnect
// event whose id is 1 (no recorded error).
TEST(TarnNetServer, BadHeadersEndTheConnection) {
    struct Case {
        std::string bytes;
        const char* console;
    } cases[] = {
        {header(TNET_EVENT_DATA, 1, TNET_MAX_PAYLOAD + 1), "Got too large of a packet\n"},
        {header(1, 1, 0), "Got unknown event type (1), probably corrupt header\n"},
        {header(3, 1, 4) + "abcd", "Got unknown event type (3), probably corrupt header\n"},
        {header(77, 1, 0), "Got unknown event type (77), probably corrupt header\n"},
    };
    for (const Case& c : cases) {
        Server sv;
        TarnNetLink* link = nullptr;
        TarnSocket s = sv.connectPeer("", &link);
        rawSend(s, c.bytes);
        TarnNetEvent* ev = waitEvent(sv.srv);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(ev->type, TNET_EVENT_DISCONNECT);
        EXPECT_EQ(ev->id, 1u);
        EXPECT_EQ(ev->link, link);
        EXPECT_EQ(ev->data, nullptr);
        EXPECT_EQ(lastConsoleLine(), c.console);
        tarnNetEventDestroy(ev);
        EXPECT_TRUE(rawSeesClose(s));
        EXPECT_EQ(sv.srv.getLink(1), nullptr);
        testClose(s);
    }
}

TEST(TarnNetServer, PartialHeaderThenCloseIsReported) {
    Server sv;
    TarnSocket s = sv.connectPeer();
    rawSend(s, header(TNET_EVENT_DATA, 1, 3).substr(0, 5));
    testClose(s);
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_DISCONNECT);
    EXPECT_EQ(ev->id, 1u);
    EXPECT_EQ(lastConsoleLine(), "Failed to read header\n");
    tarnNetEventDestroy(ev);
}

TEST(TarnNetServer, ConnectThenCloseGivesConnectAndDisconnect) {
    Server sv;
    TarnSocket s = rawConnect(sv.port);
    // The connect message and the close arrive together.
    rawSend(s, message(TNET_EVENT_CONNECT, 0, "hi"));
    testClose(s);
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_CONNECT);
    TarnNetLink* link = ev->link;
    tarnNetEventDestroy(ev);
    ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_DISCONNECT);
    EXPECT_EQ(ev->id, 1u);
    ASSERT_EQ(ev->link, link);
    // The link stays valid until the next poll.
    EXPECT_EQ(ev->link->id, 1);
    EXPECT_FALSE(ev->link->isConnected());
    EXPECT_STREQ(ev->link->getAddr(), "NotConnected");
    EXPECT_EQ(sv.srv.getLink(1), nullptr);
    tarnNetEventDestroy(ev);
    EXPECT_EQ(sv.srv.getNextEvent(0), nullptr);
}

TEST(TarnNetServer, DataBeforeConnectDropsTheLinkSilently) {
    Server sv;
    TarnSocket s = rawConnect(sv.port);
    rawSend(s, message(TNET_EVENT_DATA, 3, "early"));
    u64 deadline = timeGetMS() + 300;
    while (timeGetMS() < deadline)
        EXPECT_EQ(sv.srv.getNextEvent(1), nullptr);
    EXPECT_TRUE(rawSeesClose(s));
    EXPECT_EQ(sv.srv.getLink(1), nullptr);
    testClose(s);
}

// Sockets queued together are adopted last one first, so ids come in the
// reverse order of acceptance.
TEST(TarnNetServer, IdsOfClientsAcceptedBetweenPolls) {
    Server sv;
    // With room for two links, a third connection is closed by the accept
    // loop once it has queued the first two: its close shows that both wait
    // for the next poll.
    sv.srv.setMaxLinks(2);
    TarnSocket a = rawConnect(sv.port);
    rawSend(a, message(TNET_EVENT_CONNECT, 0, "A"));
    TarnSocket b = rawConnect(sv.port);
    rawSend(b, message(TNET_EVENT_CONNECT, 0, "B"));
    TarnSocket probe = rawConnect(sv.port);
    ASSERT_TRUE(rawSeesClose(probe));
    testClose(probe);
    std::vector<std::pair<std::string, int>> seen;
    for (int i = 0; i < 2; i++) {
        TarnNetEvent* ev = waitEvent(sv.srv);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(ev->type, TNET_EVENT_CONNECT);
        seen.push_back({ev->data, ev->link->id});
        tarnNetEventDestroy(ev);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("B"), 1));
    EXPECT_EQ(seen[1], std::make_pair(std::string("A"), 2));
    testClose(a);
    testClose(b);
}

TEST(TarnNetServer, DisconnectClientMakesNoEvent) {
    Server sv;
    TarnNetLink* first = nullptr;
    TarnNetLink* second = nullptr;
    TarnSocket s1 = sv.connectPeer("1", &first);
    TarnSocket s2 = sv.connectPeer("2", &second);
    second->sendRaw(1, "bye", 3);  // queued bytes go out before the close
    sv.srv.disconnectClient(second);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(sv.srv.getNextEvent(0), nullptr);
    TarnNetLink** list = sv.srv.getLinkList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(sv.srv.getLink(2), nullptr);
    EXPECT_EQ(rawRead(s2, 15), message(TNET_EVENT_DATA, 1, "bye"));
    EXPECT_TRUE(rawSeesClose(s2));
    testClose(s1);
    testClose(s2);
}

// A caller that answers a disconnect event with disconnectClient must not
// have the link destroyed a second time by the next poll.
TEST(TarnNetServer, DisconnectClientAfterItsDisconnectEvent) {
    Server sv;
    TarnNetLink* stays = nullptr;
    TarnNetLink* goes = nullptr;
    TarnSocket s1 = sv.connectPeer("1", &stays);
    TarnSocket s2 = sv.connectPeer("2", &goes);
    testClose(s2);
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    ASSERT_EQ(ev->type, TNET_EVENT_DISCONNECT);
    ASSERT_EQ(ev->link, goes);
    TarnNetLink* link = ev->link;
    tarnNetEventDestroy(ev);
    sv.srv.disconnectClient(link);
    EXPECT_EQ(link, nullptr);
    EXPECT_EQ(sv.srv.getNextEvent(0), nullptr);
    EXPECT_EQ(sv.srv.getLink(1), stays);
    stays->sendRaw(4, "ok", 2);
    EXPECT_EQ(rawRead(s1, 14), message(TNET_EVENT_DATA, 4, "ok"));
    testClose(s1);
}

TEST(TarnNetServer, DisconnectClientOfAnotherServerIsACheck) {
    ProductionModeOff dev;
    Server a;
    Server b;
    TarnNetLink* link = nullptr;
    TarnSocket s = a.connectPeer("", &link);
    EXPECT_CHECK_FAILS(b.srv.disconnectClient(link), "link->parentServer == this");
    testClose(s);
}

// ---------------------------------------------------------------------------
// Hostile and slow peers

TEST(TarnNetServer, StalledPeerDoesNotHoldThePoll) {
    Server sv;
    TarnNetLink* link = nullptr;
    TarnSocket s = sv.connectPeer("", &link);
    std::string msg = message(TNET_EVENT_DATA, 11, "payload after a stall");
    // One byte, then the rest of the header, then part of the payload: every
    // poll in between returns at once with nothing.
    size_t cuts[] = {1, 12, 20, msg.size()};
    size_t sent = 0;
    for (size_t cut : cuts) {
        if (cut < msg.size()) {
            rawSend(s, msg.substr(sent, cut - sent));
            sent = cut;
            utilSleep(20);
            for (int i = 0; i < 5; i++)
                EXPECT_EQ(sv.srv.getNextEvent(0), nullptr);
        }
    }
    rawSend(s, msg.substr(sent));
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->id, 11u);
    EXPECT_STREQ(ev->data, "payload after a stall");
    tarnNetEventDestroy(ev);
    testClose(s);
}

TEST(TarnNetServer, PeerThatNeverReadsFillsTheQueueNotTheMainThread) {
    size_t saved = TarnNetLink::max_send_queue;
    TarnNetLink::max_send_queue = 4u << 20;
    {
        Server sv;
        TarnNetLink* link = nullptr;
        TarnSocket s = sv.connectPeer("", &link);
        std::string block(256 * 1024, 'z');
        // Far more than the socket buffers hold: each send returns at once,
        // the rest waits in the queue until the queue limit is reached.
        for (int i = 0; i < 64; i++)
            link->sendRaw(i, block.data(), (int)block.size());
        TarnNetEvent* ev = waitEvent(sv.srv);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(ev->type, TNET_EVENT_DISCONNECT);
        EXPECT_EQ(ev->id, (u32)TNET_ERROR_BUFFER_FULL);
        tarnNetEventDestroy(ev);
        testClose(s);
    }
    TarnNetLink::max_send_queue = saved;
}

TEST(TarnNetServer, QueuedSendsDrainWhenThePeerReads) {
    Server sv;
    TarnNetLink* link = nullptr;
    TarnSocket s = sv.connectPeer("", &link);
    std::string block(512 * 1024, 'q');
    for (int i = 0; i < 8; i++)
        link->sendRaw(i, block.data(), (int)block.size());
    EXPECT_GT(link->sendQueueSize(), 0u);
    // Read everything on a helper thread while the main thread polls.
    size_t expected = 8 * (TNET_HEADER_SIZE + block.size());
    std::string got;
    std::thread reader([&] { got = rawRead(s, expected); });
    u64 deadline = timeGetMS() + 3000;
    while (link->sendQueueSize() && timeGetMS() < deadline)
        EXPECT_EQ(sv.srv.getNextEvent(1), nullptr);
    reader.join();
    EXPECT_EQ(link->sendQueueSize(), 0u);
    ASSERT_EQ(got.size(), expected);
    for (u32 i = 0; i < 8; i++) {
        std::string h = got.substr(i * (TNET_HEADER_SIZE + block.size()), TNET_HEADER_SIZE);
        EXPECT_EQ(h, header(TNET_EVENT_DATA, i, (u32)block.size()));
    }
    testClose(s);
}

TEST(TarnNetServer, SendToClosedPeerEndsInErrorNotSignal) {
    Server sv;
    TarnNetLink* link = nullptr;
    TarnSocket s = sv.connectPeer("", &link);
    testClose(s);
    utilSleep(20);
    for (int i = 0; i < 20; i++)
        link->sendRaw(1, "x", 1);  // would raise SIGPIPE without MSG_NOSIGNAL
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_DISCONNECT);
    EXPECT_EQ(ev->id, 1u);
    tarnNetEventDestroy(ev);
}

TEST(TarnNetServer, ManyLinksGetDistinctIdsAndMessages) {
    Server sv;
    const int n = 40;
    std::vector<TarnSocket> peers;
    std::set<int> ids;
    std::set<std::string> payloads;
    int connects = 0, datas = 0;
    auto take = [&]() {
        TarnNetEvent* ev = waitEvent(sv.srv);
        ASSERT_NE(ev, nullptr);
        if (ev->type == TNET_EVENT_CONNECT) {
            connects++;
            ids.insert(ev->link->id);
        } else {
            ASSERT_EQ(ev->type, TNET_EVENT_DATA);
            datas++;
            EXPECT_EQ(std::string(ev->data), "msg" + std::to_string(ev->id));
            payloads.insert(ev->data);
        }
        tarnNetEventDestroy(ev);
    };
    for (int i = 0; i < n; i++) {
        TarnSocket s = rawConnect(sv.port);
        rawSend(s, message(TNET_EVENT_CONNECT, 0, std::to_string(i)) +
                       message(TNET_EVENT_DATA, (u32)i, "msg" + std::to_string(i)));
        peers.push_back(s);
        // The listen backlog is short: let the server catch up every few
        // connections so that no connection attempt has to be repeated.
        if (i % 3 == 2) {
            while (connects < i + 1 && !HasFatalFailure())
                take();
        }
    }
    while (connects + datas < 2 * n && !HasFatalFailure())
        take();
    EXPECT_EQ(ids.size(), (size_t)n);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), n);
    EXPECT_EQ(payloads.size(), (size_t)n);
    // Every link answers its own peer.
    for (int id = 1; id <= n; id++)
        sv.srv.getLink(id)->sendRaw(id, "ok", 2);
    for (TarnSocket s : peers) {
        std::string m = rawRead(s, TNET_HEADER_SIZE + 2);
        EXPECT_EQ(m.size(), (size_t)TNET_HEADER_SIZE + 2);
        testClose(s);
    }
    for (int i = 0; i < n; i++) {
        TarnNetEvent* ev = waitEvent(sv.srv);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(ev->type, TNET_EVENT_DISCONNECT);
        tarnNetEventDestroy(ev);
    }
    for (int id = 1; id <= n; id++)
        EXPECT_EQ(sv.srv.getLink(id), nullptr);
}

TEST(TarnNetServer, LinkLimitClosesExtraConnections) {
    Server sv;
    sv.srv.setMaxLinks(3);
    std::vector<TarnSocket> peers;
    for (int i = 0; i < 3; i++)
        peers.push_back(sv.connectPeer(std::to_string(i)));
    TarnSocket extra = rawConnect(sv.port);
    rawSend(extra, message(TNET_EVENT_CONNECT, 0, "extra"));
    EXPECT_TRUE(rawSeesClose(extra));
    EXPECT_EQ(sv.srv.getNextEvent(0), nullptr);
    testClose(extra);
    // A place that frees up can be taken again.
    testClose(peers[0]);
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_DISCONNECT);
    tarnNetEventDestroy(ev);
    EXPECT_EQ(sv.srv.getNextEvent(0), nullptr);  // destroys the link
    peers[0] = sv.connectPeer("again");
    for (TarnSocket s : peers)
        testClose(s);
}

// Without a call to setMaxLinks a server takes 64 links and refuses the 65th.
TEST(TarnNetServer, DefaultLinkLimitIs64) {
    Server sv;
    std::vector<TarnSocket> peers;
    for (int i = 0; i < 64; i++)
        peers.push_back(sv.connectPeer(std::to_string(i)));
    TarnSocket extra = rawConnect(sv.port);
    rawSend(extra, message(TNET_EVENT_CONNECT, 0, "extra"));
    EXPECT_TRUE(rawSeesClose(extra));
    EXPECT_EQ(sv.srv.getNextEvent(0), nullptr);
    testClose(extra);
    for (TarnSocket s : peers)
        testClose(s);
}

TEST(TarnNetServer, SilentConnectionsTimeOut) {
    Server sv;
    sv.srv.setPendingTimeout(100);
    TarnSocket s = rawConnect(sv.port);
    u64 deadline = timeGetMS() + 400;
    while (timeGetMS() < deadline)
        EXPECT_EQ(sv.srv.getNextEvent(1), nullptr);
    EXPECT_TRUE(rawSeesClose(s));
    testClose(s);
}

TEST(TarnNetServer, ListenFailuresAndStop) {
    Server a;
    TarnNetServer b;
    b.loopback_only = true;
    EXPECT_EQ(b.startListening(a.port), 2);
    EXPECT_EQ(b.getPort(), 0);
    EXPECT_EQ(b.getNextEvent(0), nullptr);

    // A stopped server accepts nothing more; its links stay.
    TarnNetLink* link = nullptr;
    TarnSocket s = a.connectPeer("", &link);
    int port = a.port;
    a.srv.stopListening();
    EXPECT_EQ(a.srv.getPort(), 0);
    EXPECT_EQ(testTryConnect(port), TARN_NO_SOCKET);
    rawSend(s, message(TNET_EVENT_DATA, 4, "still here"));
    TarnNetEvent* ev = waitEvent(a.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_STREQ(ev->data, "still here");
    tarnNetEventDestroy(ev);
    testClose(s);
}

// A program started again right after another closed its connections finds
// them waiting out their last state on the port; it must still listen there.
TEST(TarnNetServer, ListensAgainWhileClosedConnectionsWaitOut) {
    int port = 0;
    {
        Server sv;
        port = sv.port;
        TarnNetLink* link = nullptr;
        TarnSocket s = sv.connectPeer("", &link);
        // The server side closes first, so its end of the connection stays
        // behind on the port after both have closed.
        sv.srv.disconnectClient(link);
        EXPECT_TRUE(rawSeesClose(s));
        testClose(s);
    }
    TarnNetServer again;
    again.loopback_only = true;
    EXPECT_EQ(again.startListening(port), 0);
    EXPECT_EQ(again.getPort(), port);
    // Another listener on the same port is still refused.
    TarnNetServer second;
    second.loopback_only = true;
    EXPECT_EQ(second.startListening(port), 2);
}

TEST(TarnNetServer, DestroyingAListeningServerClosesEverything) {
    TarnSocket s1, s2;
    int port;
    {
        Server sv;
        port = sv.port;
        s1 = sv.connectPeer();
        s2 = rawConnect(port);  // pending or still queued
        utilSleep(20);
        sv.srv.getNextEvent(0);
    }
    EXPECT_TRUE(rawSeesClose(s1));
    EXPECT_TRUE(rawSeesClose(s2));
    testClose(s1);
    testClose(s2);
}

// ---------------------------------------------------------------------------
// Links on unusual descriptors

TEST(TarnNetLink, WithoutSocket) {
    TarnNetLink link(-1);
    EXPECT_FALSE(link.isConnected());
    EXPECT_STREQ(link.getAddr(), "NotConnected");
    TarnNetEvent* ev = link.linkGetNextEvent();
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_DISCONNECT);
    EXPECT_EQ(ev->id, 1u);
    tarnNetEventDestroy(ev);
    ProductionModeOff dev;
    EXPECT_CHECK_FAILS(link.sendRaw(1, "a", 1), "m_bConnected");
}

TEST(TarnNetLink, InertLinkIsSilent) {
    TarnSocket pair[2];
    ASSERT_TRUE(testSocketPair(pair));
    TarnNetLink* link = new TarnNetLink(pair[0]);
    link->inert = true;
    link->sendRaw(1, "a", 1);
    rawSend(pair[1], message(TNET_EVENT_DATA, 1, "x"));
    EXPECT_EQ(link->linkGetNextEvent(), nullptr);
    delete link;
    EXPECT_EQ(rawRead(pair[1], 13), "");  // nothing was sent, then closed
    testClose(pair[1]);
}

TEST(TarnNetLink, FatalErrorAndSimulatedDisconnect) {
    for (int variant = 0; variant < 2; variant++) {
        TarnSocket pair[2];
        ASSERT_TRUE(testSocketPair(pair));
        TarnNetLink* link = new TarnNetLink(pair[0]);
        if (variant == 0)
            link->fatalError(TNET_ERROR_BUFFER_FULL);
        else
            link->simulateServerDisconnect();
        for (int i = 0; i < 2; i++) {  // every later poll repeats the disconnect
            TarnNetEvent* ev = link->linkGetNextEvent();
            ASSERT_NE(ev, nullptr);
            EXPECT_EQ(ev->type, TNET_EVENT_DISCONNECT);
            EXPECT_EQ(ev->id, variant == 0 ? 5u : 1u);
            tarnNetEventDestroy(ev);
        }
        EXPECT_FALSE(link->isConnected());
        delete link;
        testClose(pair[1]);
    }
}

int destroy_calls;
TarnNetLink* destroyed_link;
void onDestroy(TarnNetLink* link) {
    destroy_calls++;
    destroyed_link = link;
}

TEST(TarnNetLink, DestroyCallbackRunsOnceWithTheLink) {
    TarnNetLink* link = new TarnNetLink(-1);
    link->owned_block = malloc(16);
    link->setDestroyCallback(onDestroy);
    destroy_calls = 0;
    delete link;
    EXPECT_EQ(destroy_calls, 1);
    EXPECT_EQ(destroyed_link, link);
}

TEST(TarnNetLink, DelaySimulationHoldsMessagesUntilTicked) {
    TarnSocket pair[2];
    ASSERT_TRUE(testSocketPair(pair));
    TarnNetLink* link = new TarnNetLink(pair[0]);
    tarnNetSimulateDelay(true, 50, 0);
    link->sendRaw(1, "a", 1);
    link->sendRaw(2, "b", 1);  // queued with delay 0 after the first
    tarnNetSimulateDelay(false, 0, 0);
    EXPECT_FALSE(testReadable(pair[1], 20));
    link->debugTick(30);
    EXPECT_FALSE(testReadable(pair[1], 20));
    // The first message's delay runs out; the second (delay 0 after the
    // first) goes with the next tick.
    link->debugTick(20);
    EXPECT_EQ(rawRead(pair[1], 13), message(2, 1, "a"));
    EXPECT_FALSE(testReadable(pair[1], 20));
    link->debugTick(1);
    EXPECT_EQ(rawRead(pair[1], 13), message(2, 2, "b"));
    delete link;
    testClose(pair[1]);
}

// ---------------------------------------------------------------------------
// Client side

// The record the scripts' messages carry in tests: a hello and a command.
struct NetRecord {
    int version;
    char* name;
};

ParseInfo parse_NetRecord[] = {
    {"version", PARSER_INT, offsetof(NetRecord, version), 0, nullptr, 0, {}},
    {"name", PARSER_STRING, offsetof(NetRecord, name), 0, nullptr, 0, {}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {}},
    {nullptr, 0, 0, 0, nullptr, 0, {}},
};

// Reads an event's payload back into a record.
NetRecord readRecord(const TarnNetEvent* ev) {
    NetRecord r = {0, nullptr};
    std::string text(ev->data, ev->size);
    EXPECT_TRUE(parserLoadFromMem(&text[0], &r, parse_NetRecord, 0)) << text;
    return r;
}

TEST(TarnNetClient, RecordsTravelInTextForm) {
    Server sv;
    NetRecord hello = {3, (char*)"pickwell client"};
    TarnNetError error = TNET_ERROR_NONE;
    TarnNetLink* client = tarnNetLinkConnect("127.0.0.1", sv.port, 0, parse_NetRecord, &hello, error);
    ASSERT_NE(client, nullptr);
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_CONNECT);
    EXPECT_EQ(ev->id, 0u);
    NetRecord got = readRecord(ev);
    EXPECT_EQ(got.version, 3);
    EXPECT_STREQ(got.name, "pickwell client");
    parserDestroy(&got, parse_NetRecord, false);
    TarnNetLink* server_side = ev->link;
    tarnNetEventDestroy(ev);

    NetRecord command = {12, (char*)"move \"quoted\" mouse"};
    server_side->sendStruct(77, parse_NetRecord, &command);
    ev = waitLinkEvent(client);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_DATA);
    EXPECT_EQ(ev->id, 77u);
    got = readRecord(ev);
    EXPECT_EQ(got.version, 12);
    EXPECT_STREQ(got.name, "move \"quoted\" mouse");
    parserDestroy(&got, parse_NetRecord, false);
    tarnNetEventDestroy(ev);

    client->sendStruct(5, parse_NetRecord, &hello);
    ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    int length = 0;
    char* expected = parserSerialize(&hello, parse_NetRecord, 0, length);
    EXPECT_EQ(std::string(ev->data, ev->size), std::string(expected, (size_t)length));
    free(expected);
    tarnNetEventDestroy(ev);
    delete client;
}

TEST(TarnNetClient, ConnectExchangeAndDisconnect) {
    Server sv;
    TarnNetError error = TNET_ERROR_NONE;
    TarnNetLink* client = tarnNetLinkConnect("127.0.0.1", sv.port, 0, nullptr, nullptr, error);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(error, TNET_ERROR_NONE);
    EXPECT_EQ(client->id, 0);
    EXPECT_EQ(client->parentServer, nullptr);
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_CONNECT);
    EXPECT_EQ(ev->size, 0u);
    TarnNetLink* server_side = ev->link;
    tarnNetEventDestroy(ev);

    client->sendRaw(21, "to server", 9);
    ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_STREQ(ev->data, "to server");
    tarnNetEventDestroy(ev);

    server_side->sendRaw(22, "to client", 9);
    ev = waitLinkEvent(client);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_DATA);
    EXPECT_EQ(ev->id, 22u);
    EXPECT_STREQ(ev->data, "to client");
    tarnNetEventDestroy(ev);

    delete client;
    ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_DISCONNECT);
    EXPECT_EQ(ev->link, server_side);
    tarnNetEventDestroy(ev);
}

TEST(TarnNetClient, ConnectFailures) {
    TarnNetError error = TNET_ERROR_NONE;
    EXPECT_EQ(tarnNetLinkConnect("bad host\r\nname", 80, 0, nullptr, nullptr, error), nullptr);
    EXPECT_EQ(error, TNET_ERROR_INVALID_HOST);
    EXPECT_EQ(tarnNetLinkConnect("", 80, 0, nullptr, nullptr, error), nullptr);
    EXPECT_EQ(error, TNET_ERROR_INVALID_HOST);

    // A port nobody listens on.
    int port = closedLoopbackPort();
    ASSERT_GT(port, 0);
    error = TNET_ERROR_NONE;
    EXPECT_EQ(tarnNetLinkConnect("127.0.0.1", port, 0, nullptr, nullptr, error), nullptr);
    EXPECT_EQ(error, TNET_ERROR_CONNECT_FAILED);
}

TEST(TarnNetClient, AsyncConnectReportsOnTheMainThread) {
    Server sv;
    // The hello record is taken over and freed after the callback.
    NetRecord* hello = (NetRecord*)calloc(1, sizeof(NetRecord));
    hello->version = 9;
    hello->name = strdup("async");
    bool called = false;
    TarnNetLink* got = nullptr;
    TarnNetError got_error = TNET_ERROR_UNKNOWN;
    std::thread::id caller;
    tarnNetLinkConnectAsync("127.0.0.1", sv.port, 0, parse_NetRecord, hello,
                            [&](TarnNetLink* link, TarnNetError error) {
                                called = true;
                                got = link;
                                got_error = error;
                                caller = std::this_thread::get_id();
                            });
    u64 deadline = timeGetMS() + 3000;
    while (!called && timeGetMS() < deadline) {
        asyncPumpEvents(1);
        utilSleep(1);
    }
    ASSERT_TRUE(called);
    EXPECT_EQ(caller, std::this_thread::get_id());
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got_error, TNET_ERROR_NONE);
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_CONNECT);
    NetRecord r = readRecord(ev);
    EXPECT_EQ(r.version, 9);
    EXPECT_STREQ(r.name, "async");
    parserDestroy(&r, parse_NetRecord, false);
    tarnNetEventDestroy(ev);
    delete got;

    // A failed connect reports null and the error, and still frees the hello.
    hello = (NetRecord*)calloc(1, sizeof(NetRecord));
    hello->name = strdup("never sent");
    called = false;
    tarnNetLinkConnectAsync("bad host", sv.port, 0, parse_NetRecord, hello, [&](TarnNetLink* link, TarnNetError error) {
        called = true;
        got = link;
        got_error = error;
    });
    deadline = timeGetMS() + 3000;
    while (!called && timeGetMS() < deadline) {
        asyncPumpEvents(1);
        utilSleep(1);
    }
    ASSERT_TRUE(called);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(got_error, TNET_ERROR_INVALID_HOST);
}

// ---------------------------------------------------------------------------
// Linux only: descriptor limits (setrlimit), fork, dup2 onto fixed
// descriptors and AF_UNIX pairs have no WinSock counterpart. Windows numbers
// its sockets itself and sets no per-process limit a test could lower.

#ifndef _WIN32
double processCpuMs() {
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec * 1000.0 + ru.ru_utime.tv_usec / 1000.0 + ru.ru_stime.tv_sec * 1000.0 +
           ru.ru_stime.tv_usec / 1000.0;
}

// With no descriptor left, accept fails while the connection waits in the
// backlog; the accept loop must wait instead of spinning, and take the
// connection once descriptors are free again.
TEST(TarnNetServer, AcceptBacksOffWhenOutOfDescriptors) {
    Server sv;
    int port = sv.port;
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int probe = dup(0);  // the lowest free descriptor
    ASSERT_GE(probe, 0);
    close(probe);
    pid_t child = fork();
    if (child == 0) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a;
        memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_port = htons((u16)port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s, (sockaddr*)&a, sizeof(a)) != 0)
            _exit(1);
        std::string m = message(TNET_EVENT_CONNECT, 0, "late");
        if (send(s, m.data(), m.size(), 0) != (ssize_t)m.size())
            _exit(2);
        _exit(0);
    }
    ASSERT_GT(child, 0);
    rlimit low = saved;
    low.rlim_cur = (rlim_t)probe;  // no new descriptor can be made
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    double cpu0 = processCpuMs();
    utilSleep(400);
    double cpu_used = processCpuMs() - cpu0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_LT(cpu_used, 150.0);
    TarnNetEvent* ev = waitEvent(sv.srv);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, TNET_EVENT_CONNECT);
    EXPECT_STREQ(ev->data, "late");
    tarnNetEventDestroy(ev);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(TarnNetLink, WorksOnDescriptorZeroAndAbove1023) {
    struct rlimit rl;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &rl), 0);
    int high = 1500;
    if (rl.rlim_cur <= (rlim_t)high) {
        rlimit raised = rl;
        raised.rlim_cur = rl.rlim_max > 2048 ? 2048 : rl.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) != 0 || raised.rlim_cur <= (rlim_t)high)
            high = -1;
    }
    int saved_stdin = dup(0);
    for (int target : {0, high}) {
        if (target < 0)
            continue;
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ASSERT_EQ(dup2(pair[0], target), target);
        close(pair[0]);
        TarnNetLink* link = new TarnNetLink(target);
        EXPECT_EQ(link->getSocket(), target);
        EXPECT_TRUE(link->isConnected());
        link->sendRaw(3, "abc", 3);
        EXPECT_EQ(rawRead(pair[1], 15), message(TNET_EVENT_DATA, 3, "abc"));
        rawSend(pair[1], message(TNET_EVENT_DATA, 8, "back"));
        TarnNetEvent* ev = waitLinkEvent(link);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(ev->id, 8u);
        EXPECT_STREQ(ev->data, "back");
        tarnNetEventDestroy(ev);
        delete link;  // closes target
        EXPECT_TRUE(rawSeesClose(pair[1]));
        close(pair[1]);
    }
    dup2(saved_stdin, 0);
    close(saved_stdin);
}
#endif

}  // namespace
