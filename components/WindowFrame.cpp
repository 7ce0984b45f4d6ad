/*
 * Asks the X server itself, through xcb, for the frame the window manager put around a Qt window,
 * found by climbing the window tree to the root's child. Each reply is freed by its holder; where
 * the system is not X, the window has no handle, or a query fails, the margins fall back to Qt's
 * own and the geometry to nothing.
 */
#include "WindowFrame.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace
{

// xcb hands every reply to the caller to release with free, so each is held with free as its
// deleter.
template <typename T> using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> TReply<T> Reply(T* Raw)
{
    return TReply<T>(Raw, &std::free);
}

// The root's child that holds the window: the frame, or the window itself without one.
xcb_window_t Outermost(xcb_connection_t* Connection, xcb_window_t Window)
{
    // One server round trip per level; a failed query stops the climb at the window reached so
    // far.
    for (;;) {
        const auto Tree =
            Reply(xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Window), nullptr));
        if (!Tree || !Tree->parent || Tree->parent == Tree->root)
            return Window;
        Window = Tree->parent;
    }
}

} // namespace

QMargins CurrentFrameMargins(const QWindow& Window)
{
    const auto* X = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* Connection = X ? X->connection() : nullptr;
    if (!Connection || !Window.handle())
        return Window.frameMargins();
    const auto Own = static_cast<xcb_window_t>(Window.winId());
    const xcb_window_t Frame = Outermost(Connection, Own);
    const auto Outer =
        Reply(xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, Frame), nullptr));
    const auto Inner =
        Reply(xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, Own), nullptr));
    const auto Offset = Reply(xcb_translate_coordinates_reply(
        Connection, xcb_translate_coordinates(Connection, Own, Frame, 0, 0), nullptr));
    if (!Outer || !Inner || !Offset)
        return Window.frameMargins();
    // The frame's own border belongs to it, on every side.
    const int Border = Outer->border_width;
    // Offset places the window's origin inside the frame's interior, which starts after the
    // frame's border.
    const int Left = Offset->dst_x + Border;
    const int Top = Offset->dst_y + Border;
    // Example: frame 800 wide, border 0, window 780 wide at x 10: right margin 800 − 780 − 10 =
    // 10.
    return {Left, Top, Outer->width + 2 * Border - Inner->width - Left,
            Outer->height + 2 * Border - Inner->height - Top};
}

std::optional<QRect> CurrentFrameGeometry(const QWindow& Window)
{
    const auto* X = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* Connection = X ? X->connection() : nullptr;
    if (!Connection || !Window.handle())
        return std::nullopt;
    const xcb_window_t Frame = Outermost(Connection, static_cast<xcb_window_t>(Window.winId()));
    const auto Outer =
        Reply(xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, Frame), nullptr));
    if (!Outer)
        return std::nullopt;
    const int Border = 2 * Outer->border_width;
    // The frame is a child of the root, so its x and y are screen coordinates; X's width excludes
    // the border on both sides.
    return QRect(Outer->x, Outer->y, Outer->width + Border, Outer->height + Border);
}
