#include "ProgramWindow.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// A reparenting window manager puts the program's own window a level or two below its frame.
constexpr int FrameDepth = 3;

template <typename T> using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> TReply<T> Reply(T* Raw)
{
    return TReply<T>(Raw, &std::free);
}

xcb_atom_t NamedAtom(xcb_connection_t* Connection, const char* Name)
{
    const auto Atom = Reply(xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 1, std::strlen(Name), Name), nullptr));
    return Atom ? Atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<xcb_window_t> Children(xcb_connection_t* Connection, xcb_window_t Window)
{
    const auto Tree =
        Reply(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Window), nullptr));
    if (!Tree)
        return {};
    const xcb_window_t* First = xcb_query_tree_children(Tree.get());
    return {First, First + xcb_query_tree_children_length(Tree.get())};
}

// The window at or below Window that process Pid owns, if any.
std::optional<xcb_window_t> OwnedBy(xcb_connection_t* Connection, xcb_window_t Window,
                                    xcb_atom_t Atom, pid_t Pid, int Depth)
{
    const auto Property = Reply(xcb_get_property_reply(
        Connection, xcb_get_property(Connection, 0, Window, Atom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    if (Property && Property->format == 32 && xcb_get_property_value_length(Property.get()) == 4) {
        const auto Owner =
            *static_cast<const std::uint32_t*>(xcb_get_property_value(Property.get()));
        if (Owner == static_cast<std::uint32_t>(Pid))
            return Window;
    }
    if (Depth == 0)
        return std::nullopt;
    for (const xcb_window_t Child : Children(Connection, Window))
        if (const auto Owned = OwnedBy(Connection, Child, Atom, Pid, Depth - 1))
            return Owned;
    return std::nullopt;
}

bool Viewable(xcb_connection_t* Connection, xcb_window_t Window)
{
    const auto Attributes = Reply(xcb_get_window_attributes_reply(
        Connection, xcb_get_window_attributes(Connection, Window), nullptr));
    return Attributes && Attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

struct TProcessWindow {
    QRect Outer;         // its frame's rectangle, in the server's pixels
    xcb_window_t Client; // the program's own window inside the frame
};

// The mapped top-level windows process Pid owns, in stacking order, bottom first.
std::vector<TProcessWindow> ProcessWindows(xcb_connection_t* Connection, pid_t Pid)
{
    if (!Connection || Pid <= 0 || xcb_connection_has_error(Connection))
        return {};
    const xcb_atom_t Atom = NamedAtom(Connection, "_NET_WM_PID");
    if (Atom == XCB_ATOM_NONE)
        return {};
    const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;

    std::vector<TProcessWindow> Found;
    // The root's children are the top-level windows, or the frames a window manager put them in.
    for (const xcb_window_t TopLevel : Children(Connection, Root)) {
        if (!Viewable(Connection, TopLevel))
            continue;
        const auto Client = OwnedBy(Connection, TopLevel, Atom, Pid, FrameDepth);
        if (!Client)
            continue;
        const auto Geometry = Reply(
            xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, TopLevel), nullptr));
        if (!Geometry)
            continue;
        const int Border = 2 * Geometry->border_width;
        Found.push_back(
            {QRect(Geometry->x, Geometry->y, Geometry->width + Border, Geometry->height + Border),
             *Client});
    }
    return Found;
}

std::optional<TProcessWindow> LargestWindow(xcb_connection_t* Connection, pid_t Pid)
{
    std::optional<TProcessWindow> Largest;
    for (const TProcessWindow& Window : ProcessWindows(Connection, Pid))
        if (!Largest || Window.Outer.width() * Window.Outer.height() >
                            Largest->Outer.width() * Largest->Outer.height())
            Largest = Window;
    return Largest;
}

// The message a window manager sends when the window's close box is clicked.
void AskToClose(xcb_connection_t* Connection, xcb_window_t Window, xcb_atom_t Protocols,
                xcb_atom_t Delete)
{
    xcb_client_message_event_t Message = {};
    Message.response_type = XCB_CLIENT_MESSAGE;
    Message.format = 32;
    Message.window = Window;
    Message.type = Protocols;
    Message.data.data32[0] = Delete;
    Message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(Connection, 0, Window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&Message));
}

// The position Window asked for in its size hints, where it asked for one.
std::optional<QPoint> AskedPosition(xcb_connection_t* Connection, xcb_window_t Window)
{
    // WM_NORMAL_HINTS: flags, then x and y; the flags say whether the user or the program chose
    // the position (USPosition, PPosition).
    constexpr std::uint32_t UserPosition = 1;
    constexpr std::uint32_t ProgramPosition = 4;
    const auto Property = Reply(
        xcb_get_property_reply(Connection,
                               xcb_get_property(Connection, 0, Window, XCB_ATOM_WM_NORMAL_HINTS,
                                                XCB_ATOM_WM_SIZE_HINTS, 0, 3),
                               nullptr));
    if (!Property || Property->format != 32 || xcb_get_property_value_length(Property.get()) < 12)
        return std::nullopt;
    const auto* Hints = static_cast<const std::int32_t*>(xcb_get_property_value(Property.get()));
    if ((static_cast<std::uint32_t>(Hints[0]) & (UserPosition | ProgramPosition)) == 0)
        return std::nullopt;
    return QPoint(Hints[1], Hints[2]);
}

// The size of Window itself, without a frame.
std::optional<QSize> OwnSize(xcb_connection_t* Connection, xcb_window_t Window)
{
    const auto Geometry =
        Reply(xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, Window), nullptr));
    if (!Geometry)
        return std::nullopt;
    return QSize(Geometry->width, Geometry->height);
}

} // namespace

std::optional<QRect> FindPlacedProcessWindow(xcb_connection_t* Connection, pid_t Pid)
{
    const auto Main = LargestWindow(Connection, Pid);
    if (!Main || Main->Outer.topLeft() != QPoint(0, 0))
        return Main ? std::optional(Main->Outer) : std::nullopt;
    const auto Asked = AskedPosition(Connection, Main->Client);
    const auto Own = OwnSize(Connection, Main->Client);
    if (!Asked || !Own)
        return Main->Outer;
    // Asked for a place further from the corner than its frame is thick.
    const QSize Frame = Main->Outer.size() - *Own;
    if (Asked->x() > Frame.width() || Asked->y() > Frame.height())
        return std::nullopt;
    return Main->Outer;
}

std::optional<QRect> FindProcessWindow(xcb_connection_t* Connection, pid_t Pid)
{
    if (const auto Found = LargestWindow(Connection, Pid))
        return Found->Outer;
    return std::nullopt;
}

int ProcessWindowCount(xcb_connection_t* Connection, pid_t Pid)
{
    return static_cast<int>(ProcessWindows(Connection, Pid).size());
}

bool RequestProcessWindowClose(xcb_connection_t* Connection, pid_t Pid)
{
    const std::vector<TProcessWindow> Windows = ProcessWindows(Connection, Pid);
    const auto Main = LargestWindow(Connection, Pid);
    const xcb_atom_t Protocols = NamedAtom(Connection, "WM_PROTOCOLS");
    const xcb_atom_t Delete = NamedAtom(Connection, "WM_DELETE_WINDOW");
    if (!Main || Protocols == XCB_ATOM_NONE || Delete == XCB_ATOM_NONE)
        return false;
    // A main window with a box open over it takes no close: the boxes go first, the main
    // window once it is the only one left.
    for (const TProcessWindow& Window : Windows)
        if (Windows.size() == 1 || Window.Client != Main->Client)
            AskToClose(Connection, Window.Client, Protocols, Delete);
    xcb_flush(Connection);
    return true;
}
