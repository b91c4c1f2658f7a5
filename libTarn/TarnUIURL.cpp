// Opening web addresses with the desktop's handler. The address may come from
// the network (the message of the day), so it is checked before it reaches
// the handler; the platform's body (tarnUILaunchURL) starts the handler.
#include "TarnUI.h"
#include "utilAssert.h"
#include "utilString.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const size_t URL_MAX = 2048;

// Whether the address can be handed over: not too long, and without control
// characters or blanks, which the handler and the browser would take apart.
bool urlAcceptable(const char* url) {
    size_t len = strlen(url);
    if (len == 0 || len > URL_MAX)
        return false;
    for (size_t i = 0; i < len; i++) {
        unsigned char c = (unsigned char)url[i];
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool hasKnownScheme(const char* url) {
    return strStartsWith(url, "http://") || strStartsWith(url, "https://") || strStartsWith(url, "steam://");
}

}  // namespace

int tarnUIOpenURL(const char* url) {
    if (!url || !urlAcceptable(url)) {
        printf_wrapped("Refused to open a web address that is empty, too long or holds blanks or control characters\n");
        return -1;
    }
    if (hasKnownScheme(url))
        return tarnUILaunchURL(url);
    std::string prefixed = std::string("http://") + url;
    return tarnUILaunchURL(prefixed.c_str());
}
