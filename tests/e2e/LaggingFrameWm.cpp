// A stand-in window manager for the end-to-end tests that frames each window it maps and, as
// Weston's window manager for X programs does, resizes a window at once and its frame after: here
// the number of milliseconds given on the command line later, so that a program reading the
// window tree in between finds the frame still at the window's former height. The frame is
// FrameTop pixels above the window and FrameBottom below it, as the test is told at build time.
// With the frame, as Weston's does on a loaded machine, it gives the window once more the height
// asked for before: an older answer after the newest, which a program must not keep.
#include "StandInWm.h"

#include <X11/Xlib.h>

#include <chrono>
#include <deque>
#include <map>

#include <poll.h>

namespace
{

using TClock = std::chrono::steady_clock;

// Each managed window's frame.
std::map<Window, Window> Frames;

// A frame's resize, due some time after its window's, and the older answer given then.
struct TFrameResize {
    TClock::time_point Due;
    Window Frame;
    XWindowChanges Size;
    Window Client;
    int OlderHeight;
};
std::deque<TFrameResize> Pending;

// The height each managed window asked for last.
std::map<Window, int> LastAsked;

void Manage(Display* Server, Window Client)
{
    XWindowAttributes Now;
    if (Frames.count(Client) || !XGetWindowAttributes(Server, Client, &Now))
        return;
    const Window Frame = XCreateSimpleWindow(
        Server, DefaultRootWindow(Server), Now.x, Now.y, static_cast<unsigned>(Now.width),
        static_cast<unsigned>(Now.height + FrameTop + FrameBottom), 0, 0, 0);
    XSelectInput(Server, Frame, SubstructureRedirectMask);
    XReparentWindow(Server, Client, Frame, 0, FrameTop);
    Frames[Client] = Frame;
    XMapWindow(Server, Client);
    XMapWindow(Server, Frame);
    XFlush(Server);
}

void Answer(Display* Server, const XConfigureRequestEvent& Request, int LagMs)
{
    const auto Managed = Frames.find(Request.window);
    if (Managed == Frames.end()) {
        // Not mapped yet: as asked.
        XWindowChanges Changes{
            Request.x,     Request.y,     Request.width, Request.height, Request.border_width,
            Request.above, Request.detail};
        XConfigureWindow(Server, Request.window, static_cast<unsigned>(Request.value_mask),
                         &Changes);
        XFlush(Server);
        return;
    }
    XWindowAttributes Now;
    if (!XGetWindowAttributes(Server, Request.window, &Now))
        return;
    XWindowChanges Changes{};
    Changes.x = 0;
    Changes.y = FrameTop;
    Changes.width = Request.value_mask & CWWidth ? Request.width : Now.width;
    Changes.height = Request.value_mask & CWHeight ? Request.height : Now.height;
    XConfigureWindow(Server, Request.window, CWX | CWY | CWWidth | CWHeight, &Changes);
    XFlush(Server);
    XWindowChanges Frame{};
    Frame.width = Changes.width;
    Frame.height = Changes.height + FrameTop + FrameBottom;
    // The first height asked has no older one: the window keeps it.
    const auto Older = LastAsked.find(Request.window);
    const int OlderHeight = Older == LastAsked.end() ? Changes.height : Older->second;
    LastAsked[Request.window] = Changes.height;
    Pending.push_back({TClock::now() + std::chrono::milliseconds(LagMs), Managed->second, Frame,
                       Request.window, OlderHeight});
}

// Resizes the frames whose time has come; the milliseconds until the next is due, or -1.
int ResizeDueFrames(Display* Server)
{
    while (!Pending.empty() && Pending.front().Due <= TClock::now()) {
        TFrameResize& Due = Pending.front();
        XConfigureWindow(Server, Due.Frame, CWWidth | CWHeight, &Due.Size);
        XWindowChanges Older{};
        Older.height = Due.OlderHeight;
        XConfigureWindow(Server, Due.Client, CWHeight, &Older);
        XFlush(Server);
        Pending.pop_front();
    }
    if (Pending.empty())
        return -1;
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Pending.front().Due - TClock::now());
    return static_cast<int>(Left.count()) + 1;
}

} // namespace

int main(int Argc, char** Argv)
{
    const int LagMs = SoleArgument(Argc, Argv, "frame-lag-in-milliseconds");
    if (LagMs < 0)
        return 2;
    Display* Server = BecomeWindowManager();
    if (!Server)
        return 1;
    for (;;) {
        const int WaitMs = ResizeDueFrames(Server);
        if (!XPending(Server)) {
            pollfd Connection{ConnectionNumber(Server), POLLIN, 0};
            poll(&Connection, 1, WaitMs);
            continue;
        }
        XEvent Event;
        XNextEvent(Server, &Event);
        if (Event.type == MapRequest)
            Manage(Server, Event.xmaprequest.window);
        else if (Event.type == ConfigureRequest)
            Answer(Server, Event.xconfigurerequest, LagMs);
    }
}
