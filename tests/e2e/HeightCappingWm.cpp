// A stand-in window manager for the end-to-end tests: it maps every window that asks, and grants
// every change of geometry except that no window may grow more than the number of pixels given
// on the command line above its height when it was mapped. Each answer reaches the window as a
// ConfigureNotify, as a window manager must see to, and each request is written on the
// standard output as "configure <height asked for>".
#include "StandInWm.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace
{

// Each window's height when it was mapped.
std::map<Window, int> MappedHeights;

void Answer(Display* Server, const XConfigureRequestEvent& Request, int MaxGrowth)
{
    XWindowAttributes Now;
    if (!XGetWindowAttributes(Server, Request.window, &Now))
        return;
    XWindowChanges Changes{};
    Changes.x = Request.value_mask & CWX ? Request.x : Now.x;
    Changes.y = Request.value_mask & CWY ? Request.y : Now.y;
    Changes.width = Request.value_mask & CWWidth ? Request.width : Now.width;
    const int Asked = Request.value_mask & CWHeight ? Request.height : Now.height;
    const auto Mapped = MappedHeights.find(Request.window);
    Changes.height =
        Mapped == MappedHeights.end() ? Asked : std::min(Asked, Mapped->second + MaxGrowth);
    Changes.border_width = 0;
    XConfigureWindow(Server, Request.window, CWX | CWY | CWWidth | CWHeight | CWBorderWidth,
                     &Changes);
    // A window that was not resized hears it from the window manager, as the conventions
    // between clients and window managers ask: the server tells only of a resize.
    if (Changes.width == Now.width && Changes.height == Now.height) {
        XConfigureEvent Confirm{};
        Confirm.type = ConfigureNotify;
        Confirm.display = Server;
        Confirm.event = Request.window;
        Confirm.window = Request.window;
        Confirm.x = Changes.x;
        Confirm.y = Changes.y;
        Confirm.width = Changes.width;
        Confirm.height = Changes.height;
        XSendEvent(Server, Request.window, False, StructureNotifyMask,
                   reinterpret_cast<XEvent*>(&Confirm));
    }
    XFlush(Server);
    std::printf("configure %d\n", Asked);
    std::fflush(stdout);
}

} // namespace

int main(int Argc, char** Argv)
{
    const int MaxGrowth = SoleArgument(Argc, Argv, "max-growth-in-pixels");
    if (MaxGrowth < 0)
        return 2;
    Display* Server = BecomeWindowManager();
    if (!Server)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent Event;
        XNextEvent(Server, &Event);
        if (Event.type == MapRequest) {
            const Window Mapped = Event.xmaprequest.window;
            XWindowAttributes Now;
            if (XGetWindowAttributes(Server, Mapped, &Now) && !MappedHeights.count(Mapped))
                MappedHeights[Mapped] = Now.height;
            XMapWindow(Server, Mapped);
        } else if (Event.type == ConfigureRequest) {
            Answer(Server, Event.xconfigurerequest, MaxGrowth);
        }
    }
}
