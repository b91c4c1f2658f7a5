// A stand-in for a game client: a plain Xlib window at an exact position that
// shows a scene from a P6 file pixel for pixel and logs every button and key
// event it receives, one flushed line each:
//   ready <window id>
//   press|release <button> <x> <y> <time>
//   key down|up <key symbol name> <time>
// Clicking the window gives it the keyboard focus. An optional actions file
// holds lines "rx ry rw rh sx sy sw sh RRGGBB": a press inside the first
// rectangle paints the colour into the second. Ends on SIGTERM.
//
// Usage: fakegame --x X --y Y --w W --h H --scene scene.ppm --log events.log
//                 [--actions actions.txt]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Action {
    int rx, ry, rw, rh, sx, sy, sw, sh;
    unsigned colour;
};

struct Scene {
    int w = 0, h = 0;
    std::vector<unsigned> px;  // 0x00RRGGBB, rows top-down
};

bool readScene(const char* path, Scene& s) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    int maxval = 0;
    bool ok =
        fscanf(f, "P6 %d %d %d", &s.w, &s.h, &maxval) == 3 && maxval == 255 && fgetc(f) != EOF && s.w > 0 && s.h > 0;
    if (ok) {
        std::vector<unsigned char> rgb((size_t)s.w * s.h * 3);
        ok = fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
        s.px.resize((size_t)s.w * s.h);
        for (size_t i = 0; ok && i < s.px.size(); i++)
            s.px[i] = (unsigned)rgb[i * 3] << 16 | (unsigned)rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
    }
    fclose(f);
    return ok;
}

std::vector<Action> readActions(const char* path) {
    std::vector<Action> out;
    FILE* f = path ? fopen(path, "r") : nullptr;
    if (!f)
        return out;
    Action a;
    while (fscanf(f, "%d %d %d %d %d %d %d %d %x", &a.rx, &a.ry, &a.rw, &a.rh, &a.sx, &a.sy, &a.sw, &a.sh, &a.colour) ==
           9)
        out.push_back(a);
    fclose(f);
    return out;
}

bool inside(int x, int y, int rx, int ry, int rw, int rh) {
    return x >= rx && y >= ry && x < rx + rw && y < ry + rh;
}

}  // namespace

int main(int argc, char** argv) {
    int x = 0, y = 0, w = 0, h = 0;
    const char *scene_path = nullptr, *log_path = nullptr, *actions_path = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        const char* v = argv[i + 1];
        if (k == "--x")
            x = atoi(v);
        else if (k == "--y")
            y = atoi(v);
        else if (k == "--w")
            w = atoi(v);
        else if (k == "--h")
            h = atoi(v);
        else if (k == "--scene")
            scene_path = v;
        else if (k == "--log")
            log_path = v;
        else if (k == "--actions")
            actions_path = v;
    }
    Scene scene;
    if (w <= 0 || h <= 0 || !scene_path || !log_path || !readScene(scene_path, scene)) {
        fprintf(stderr, "fakegame: bad arguments or scene\n");
        return 2;
    }
    std::vector<Action> actions = readActions(actions_path);
    FILE* log = fopen(log_path, "w");
    Display* d = XOpenDisplay(nullptr);
    if (!log || !d) {
        fprintf(stderr, "fakegame: cannot open the log or the display\n");
        return 2;
    }
    int screen = DefaultScreen(d);
    XSetWindowAttributes attr = {};
    attr.override_redirect = True;
    attr.background_pixel = 0;
    attr.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
    Window win = XCreateWindow(d, RootWindow(d, screen), x, y, (unsigned)w, (unsigned)h, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attr);
    XImage* img = XCreateImage(d, DefaultVisual(d, screen), (unsigned)DefaultDepth(d, screen), ZPixmap, 0,
                               (char*)scene.px.data(), (unsigned)scene.w, (unsigned)scene.h, 32, 0);
    GC gc = XCreateGC(d, win, 0, nullptr);
    XMapRaised(d, win);
    bool ready = false;
    for (;;) {
        XEvent ev;
        XNextEvent(d, &ev);
        switch (ev.type) {
        case Expose:
            XPutImage(d, win, gc, img, 0, 0, 0, 0, (unsigned)scene.w, (unsigned)scene.h);
            XSync(d, False);
            if (!ready) {
                ready = true;
                fprintf(log, "ready %lu\n", (unsigned long)win);
            }
            break;
        case ButtonPress:
        case ButtonRelease:
            fprintf(log, "%s %u %d %d %lu\n", ev.type == ButtonPress ? "press" : "release", ev.xbutton.button,
                    ev.xbutton.x, ev.xbutton.y, (unsigned long)ev.xbutton.time);
            if (ev.type == ButtonPress) {
                XSetInputFocus(d, win, RevertToParent, CurrentTime);
                for (const Action& a : actions) {
                    if (!inside(ev.xbutton.x, ev.xbutton.y, a.rx, a.ry, a.rw, a.rh))
                        continue;
                    for (int py = a.sy; py < a.sy + a.sh && py < scene.h; py++)
                        for (int px = a.sx; px < a.sx + a.sw && px < scene.w; px++)
                            scene.px[(size_t)py * scene.w + px] = a.colour;
                    XPutImage(d, win, gc, img, 0, 0, 0, 0, (unsigned)scene.w, (unsigned)scene.h);
                }
                XSync(d, False);
            }
            break;
        case KeyPress:
        case KeyRelease: {
            KeySym sym = XLookupKeysym(&ev.xkey, 0);
            const char* name = XKeysymToString(sym);
            fprintf(log, "key %s %s %lu\n", ev.type == KeyPress ? "down" : "up", name ? name : "NoSymbol",
                    (unsigned long)ev.xkey.time);
            break;
        }
        default: break;
        }
        fflush(log);
    }
}
