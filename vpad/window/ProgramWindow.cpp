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

xcb_atom_t PidAtom(xcb_connection_t* Connection)
{
    const char Name[] = "_NET_WM_PID";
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

bool OwnedBy(xcb_connection_t* Connection, xcb_window_t Window, xcb_atom_t Atom, pid_t Pid,
             int Depth)
{
    const auto Property = Reply(xcb_get_property_reply(
        Connection, xcb_get_property(Connection, 0, Window, Atom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    if (Property && Property->format == 32 && xcb_get_property_value_length(Property.get()) == 4) {
        const auto Owner =
            *static_cast<const std::uint32_t*>(xcb_get_property_value(Property.get()));
        if (Owner == static_cast<std::uint32_t>(Pid))
            return true;
    }
    if (Depth == 0)
        return false;
    for (const xcb_window_t Child : Children(Connection, Window))
        if (OwnedBy(Connection, Child, Atom, Pid, Depth - 1))
            return true;
    return false;
}

bool Viewable(xcb_connection_t* Connection, xcb_window_t Window)
{
    const auto Attributes = Reply(xcb_get_window_attributes_reply(
        Connection, xcb_get_window_attributes(Connection, Window), nullptr));
    return Attributes && Attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

std::optional<QRect> FindProcessWindow(xcb_connection_t* Connection, pid_t Pid)
{
    if (!Connection || Pid <= 0 || xcb_connection_has_error(Connection))
        return std::nullopt;
    const xcb_atom_t Atom = PidAtom(Connection);
    if (Atom == XCB_ATOM_NONE)
        return std::nullopt;
    const xcb_window_t Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;

    std::optional<QRect> Largest;
    // The root's children are the top-level windows, or the frames a window manager put them in.
    for (const xcb_window_t TopLevel : Children(Connection, Root)) {
        if (!Viewable(Connection, TopLevel) ||
            !OwnedBy(Connection, TopLevel, Atom, Pid, FrameDepth))
            continue;
        const auto Geometry = Reply(
            xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, TopLevel), nullptr));
        if (!Geometry)
            continue;
        const int Border = 2 * Geometry->border_width;
        const QRect Outer(Geometry->x, Geometry->y, Geometry->width + Border,
                          Geometry->height + Border);
        if (!Largest || Outer.width() * Outer.height() > Largest->width() * Largest->height())
            Largest = Outer;
    }
    return Largest;
}
