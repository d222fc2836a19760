// Counts the frames each program puts on the X server, as the server sees
// them: scripts/measure-peers runs it beside the meters.
//
//   count_frames SECONDS PID...
//
// Asks the X-Resource extension which client connection belongs to each
// process, takes every window of those clients (top-level or not: a program
// may draw into child windows), and watches them with the DAMAGE extension
// for SECONDS seconds. A frame is a burst of drawing: damage reported to a
// program's windows less than 4 ms after the last one it was counted for
// belongs to the same frame. Prints one line a process, "PID FRAMES_PER_S",
// in the order given; a process with no window gets 0.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

constexpr double kSameFrameSeconds = 0.004;

double now_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Client {
    XID base;
    XID mask;  // the id bits the client chooses
    long pid;
};

// The client connections whose process is in `pids`.
std::vector<Client> clients_of(Display* display, const std::vector<long>& pids) {
    std::vector<Client> bases;
    int count = 0;
    XResClient* clients = nullptr;
    if (!XResQueryClients(display, &count, &clients)) {
        return bases;
    }
    for (int i = 0; i < count; ++i) {
        XResClientIdSpec spec{clients[i].resource_base, XRES_CLIENT_ID_PID_MASK};
        long idCount = 0;
        XResClientIdValue* ids = nullptr;
        if (XResQueryClientIds(display, 1, &spec, &idCount, &ids) != Success) {
            continue;
        }
        for (long j = 0; j < idCount; ++j) {
            const long pid = long(XResGetClientPid(&ids[j]));
            for (long wanted : pids) {
                if (pid == wanted) {
                    bases.push_back({clients[i].resource_base, clients[i].resource_mask, pid});
                }
            }
        }
        XResClientIdsDestroy(idCount, ids);
    }
    XFree(clients);
    return bases;
}

// Every window below `window`, itself excluded.
void descendants(Display* display, Window window, std::vector<Window>* out) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
        return;
    }
    for (unsigned i = 0; i < count; ++i) {
        out->push_back(children[i]);
        descendants(display, children[i], out);
    }
    if (children) {
        XFree(children);
    }
}

int ignore_errors(Display*, XErrorEvent*) {
    return 0;  // a window that went away between the query and the watch
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: count_frames SECONDS PID...\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    std::vector<long> pids;
    for (int i = 2; i < argc; ++i) {
        pids.push_back(std::atol(argv[i]));
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "count_frames: cannot open the display\n");
        return 1;
    }
    int damageEvent = 0;
    int damageError = 0;
    int resEvent = 0;
    int resError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError) ||
        !XResQueryExtension(display, &resEvent, &resError)) {
        std::fprintf(stderr, "count_frames: the X server lacks DAMAGE or X-Resource\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);

    const std::vector<Client> clients = clients_of(display, pids);
    std::vector<Window> windows;
    descendants(display, DefaultRootWindow(display), &windows);
    std::map<Damage, long> owner;
    for (Window window : windows) {
        for (const Client& client : clients) {
            if ((window & ~client.mask) == client.base) {
                owner[XDamageCreate(display, window, XDamageReportNonEmpty)] = client.pid;
            }
        }
    }
    XSync(display, False);

    std::map<long, long> frames;
    std::map<long, double> last;
    const double end = now_seconds() + seconds;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    while (true) {
        const double left = end - now_seconds();
        if (left <= 0) {
            break;
        }
        if (!XPending(display)) {
            poll(&fd, 1, int(left * 1000) + 1);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != damageEvent + XDamageNotify) {
            continue;
        }
        const auto* notify = reinterpret_cast<XDamageNotifyEvent*>(&event);
        XDamageSubtract(display, notify->damage, None, None);
        const auto found = owner.find(notify->damage);
        if (found == owner.end()) {
            continue;
        }
        const double at = now_seconds();
        const long pid = found->second;
        if (!last.count(pid) || at - last[pid] >= kSameFrameSeconds) {
            ++frames[pid];
            last[pid] = at;
        }
    }
    for (long pid : pids) {
        std::printf("%ld %.1f\n", pid, double(frames[pid]) / seconds);
    }
    XCloseDisplay(display);
    return 0;
}
