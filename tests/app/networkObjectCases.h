// The network objects a script makes after the network question (a TLS
// context, certificate and connection, a socket) and the calls on each, for
// the rows that use an object after its finaliser ran.
#pragma once

// A self-signed certificate for the certificate rows.
inline const char* const TEST_CERTIFICATE =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBiDCCAS2gAwIBAgIUZ5QBJu0F9rxK9BRZJDfhO0pX1mEwCgYIKoZIzj0EAwIw\n"
    "GDEWMBQGA1UEAwwNcGlja3dlbGwgdGVzdDAgFw0yNjEyMTgwNjM4MDVaGA8yMTI2\n"
    "MTEyNDA2MzgwNVowGDEWMBQGA1UEAwwNcGlja3dlbGwgdGVzdDBZMBMGByqGSM49\n"
    "AgEGCCqGSM49AwEHA0IABJhGkann+9KqAr9hEnYWlOZ/70f/gD8QE+21SYEJTgSv\n"
    "Jnvqq2XJGKHUYBJMagA04aBt8GAafD1C4wjBCstqmV6jUzBRMB0GA1UdDgQWBBRQ\n"
    "ZoPixb2OZepTJjgezQ26EmcvqTAfBgNVHSMEGDAWgBRQZoPixb2OZepTJjgezQ26\n"
    "EmcvqTAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0kAMEYCIQDVWA3huM2p\n"
    "mH9Rk3mGc1rOA5zvDd8puqBE4iYEiVgcsgIhAOQLuqzzOAOl0HlU/5WC/hbwjwFM\n"
    "iA7GeHivuF07xAF/\n"
    "-----END CERTIFICATE-----\n";

// What makes each kind of network object, after the modules are required as
// ctx, x509, core and socket (the certificate's text is PEM). A connection
// takes a socket's descriptor as the TLS module's Lua part hands it over: one
// made without one holds descriptor 0, which its finaliser closes.
inline const char* const NETWORK_MAKERS =
    "local ctx, x509, core, socket = require('ssl.context'), require('ssl.x509'), require('ssl.core'),\n"
    "  require('socket.core')\n"
    "local make = {\n"
    "  context = function() return assert(ctx.create('tlsv1_2')) end,\n"
    "  certificate = function() return assert(x509.load(PEM)) end,\n"
    "  connection = function() local c = ctx.create('tlsv1_2') ctx.setmode(c, 'client')\n"
    "    local s, t = assert(core.create(c)), assert(socket.tcp4())\n"
    "    core.setfd(s, t:getfd()) t:setfd(core.SOCKET_INVALID) return s end,\n"
    "  socket = function() return assert(socket.tcp4()) end,\n"
    "}\n";

// A call on the object o, and a part of the error it raises once o was
// finalised.
struct NetworkObjectCall {
    const char* kind;  // the field of make
    const char* call;
    const char* error = "finalised";
};
inline const NetworkObjectCall NETWORK_OBJECT_CALLS[] = {
    {"context", "ctx.setoptions(o, 'all')"},
    {"context", "ctx.setcipher(o, 'ALL')"},
    {"context", "ctx.setciphersuites(o, 'TLS_AES_128_GCM_SHA256')"},
    {"context", "ctx.loadkey(o, 'key.txt', 'password')"},
    {"context", "ctx.loadcert(o, 'cert.txt')"},
    {"context", "ctx.checkkey(o)"},
    {"context", "ctx.locations(o, 'cert.txt')"},
    {"context", "ctx.setdepth(o, 3)"},
    {"context", "ctx.setverify(o, 'peer')"},
    {"context", "ctx.setmode(o, 'client')"},
    {"context", "ctx.setcurve(o, 'prime256v1')"},
    {"context", "ctx.setcurveslist(o, 'P-256')"},
    {"context", "ctx.setalpn(o, 'h2')"},
    {"context", "ctx.setalpncb(o, function() end)"},
    {"context", "ctx.setdhparam(o, function() end)"},
    {"context", "ctx.setdane(o)"},
    {"context", "o:setverifyext('lsec_continue')"},
    {"context", "core.create(o)", "invalid context"},
    {"certificate", "o:digest()"},
    {"certificate", "o:extensions()"},
    {"certificate", "o:getsignaturename()"},
    {"certificate", "o:issuer()"},
    {"certificate", "o:notbefore()"},
    {"certificate", "o:notafter()"},
    {"certificate", "o:serial()"},
    {"certificate", "o:subject()"},
    {"certificate", "o:validat(0)"},
    {"certificate", "o:pem()"},
    {"certificate", "o:pubkey()"},
    {"certificate", "o:issued(o)"},
    {"certificate", "o:setencode('utf8')"},
    {"connection", "o:dohandshake()"},
    {"connection", "o:getsniname()"},
    {"connection", "o:sni('example.org')"},
    {"connection", "o:getalpn()"},
    {"connection", "o:setdane('example.org')"},
    {"connection", "o:settlsa(1, 1, 1, 'ab')"},
    {"connection", "o:getpeercertificate()"},
    {"socket", "o:getfd()"},
    {"socket", "o:connect('127.0.0.1', 9)"},
    {"socket", "socket.select({o}, nil, 0)"},
};

// The ways a script opens a network module once more, as a prelude to
// NETWORK_MAKERS: each opener writes its classes' finaliser and methods anew.
// "ssl.config" opens "ssl.context" itself, and LuaSec's own ssl.lua requires
// "ssl.context" before "ssl.config".
inline const char* const NETWORK_REOPENS[] = {
    "require('ssl.context') require('ssl.config')",
    "require('ssl.config') require('ssl.context')",
    "require('socket.core') package.loaded['socket.core'] = nil require('socket.core')",
    "require('ssl.core') package.loaded['ssl.core'] = nil require('ssl.core')",
    "require('ssl.context') package.loaded['ssl.context'] = nil require('ssl.context')",
    "require('ssl.config') package.loaded['ssl.config'] = nil require('ssl.config')",
    "require('ssl.x509') package.loaded['ssl.x509'] = nil require('ssl.x509')",
    "require('socket.core') package.preload['socket.core']()",
    "require('ssl.core') package.preload['ssl.core']()",
    "require('ssl.context') package.preload['ssl.context']()",
    "require('ssl.config') package.preload['ssl.config']()",
    "require('ssl.x509') package.preload['ssl.x509']()",
};

// Every method of a TLS connection o after its close, and the TLS module's
// functions on it (the module freed what they use: several ended the program
// with SIGSEGV). Each raises an error naming the closed connection; a second
// close returns as the first did.
inline const char* const CLOSED_CONNECTION_CALLS[] = {
    "o:sni('example.org')",
    "o:getsniname()",
    "o:settlsa(1, 1, 1, 'ab')",
    "o:setdane('example.org')",
    "o:dohandshake()",
    "o:getalpn()",
    "core.info(o)",
    "core.compression(o)",
    "core.setfd(o, -1)",
    "o:getfd()",
    "o:send('x')",
    "o:receive()",
    "o:want()",
    "o:dirty()",
    "o:settimeout(1)",
    "o:getstats()",
    "o:setstats(1, 1, 1)",
    "o:getpeercertificate()",
    "o:getpeerchain()",
    "o:getpeerverification()",
    "o:getfinished()",
    "o:getpeerfinished()",
    "o:exportkeyingmaterial('label', 16)",
};
