/*
 * Wraps one Xlib connection, opened by Open and closed by Close or the destructor, and answers the
 * TWindowSystem questions from the X server's window tree, properties and screen pixels. Window
 * lookups start from RootChildren, descend through ManagedWithin to the window that carries
 * WM_STATE, and are placed by Geometry in root coordinates, while Frame climbs back up to the
 * root's child. Grab reads the root window's pixels unless PicturesFrom names another display.
 * Keys and pointer input go through xdotool with this display's name, while Focus, RequestClose
 * and Iconify send requests directly and sync before returning.
 */
#include "XDisplay.h"

#include "HelperPrograms.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <QDeadlineTimer>
#include <QThread>

#include <bit>

namespace
{

// Windows come and go while they are looked at; a request about one that has just gone is no
// failure of the test, it simply finds nothing.
int IgnoreErrors(Display*, XErrorEvent*)
{
    // Returning instead of exiting keeps Xlib's default handler, which ends the process, out of
    // the way; a call about a vanished window then just reports failure or leaves its outputs at
    // the caller's initial values.
    return 0;
}

// The predefined property types, out of reach of the class's own Atom.
const ::Atom AtomType = XA_ATOM;
const ::Atom WindowType = XA_WINDOW;
const ::Atom CardinalType = XA_CARDINAL;

// Focus checks the focus every PollMs and gives up after ActivatePatienceMs: 3000 / 20 gives at
// most about 150 checks.
constexpr int PollMs = 20;
constexpr int ActivatePatienceMs = 3000;
// _NET_ACTIVE_WINDOW's source indication for a pager or task bar, which window managers heed.
constexpr long TaskBarSource = 2;

int ChannelShift(unsigned long Mask)
{
    // A channel's place in a pixel is its mask's lowest set bit: a 24-bit red mask 0xff0000 gives
    // 16, so (Pixel & mask) >> 16 is the red value. A zero mask gives 0 instead of the type's full
    // bit width.
    return Mask ? std::countr_zero(Mask) : 0;
}

} // namespace

TXDisplay::~TXDisplay()
{
    Close();
}

void TXDisplay::Close()
{
    if (Display_)
        XCloseDisplay(Display_);
    // Clearing the pointer lets Close run again, from the destructor after an explicit call,
    // without closing the connection twice.
    Display_ = nullptr;
}

bool TXDisplay::Open(const QString& Name, QString& Error)
{
    Display_ = XOpenDisplay(Name.toLocal8Bit().constData());
    if (!Display_) {
        Error = "cannot connect to X display " + Name;
        return false;
    }
    // Xlib keeps one error handler per process, so this covers every connection, not only this
    // one.
    XSetErrorHandler(IgnoreErrors);
    Name_ = Name;
    return true;
}

// only_if_exists is False, so a name no client has used yet is created on the server rather than
// returning None.
unsigned long TXDisplay::Atom(const char* Name) const
{
    return XInternAtom(Display_, Name, False);
}

QString TXDisplay::WindowName(TWindow Window) const
{
    ::Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    QString Name;
    // _NET_WM_NAME, up to 1024 32-bit units, is taken only as 8-bit items; Count is then its
    // length in bytes.
    if (XGetWindowProperty(Display_, Window, Atom("_NET_WM_NAME"), 0, 1024, False,
                           Atom("UTF8_STRING"), &Type, &Format, &Count, &After, &Data) == Success &&
        Data && Format == 8)
        Name = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<int>(Count));
    if (Data)
        XFree(Data);
    if (!Name.isEmpty())
        return Name;
    // Without a UTF-8 name, falls back to WM_NAME read as Latin-1; a window with neither gives an
    // empty name.
    char* Plain = nullptr;
    if (XFetchName(Display_, Window, &Plain) && Plain) {
        Name = QString::fromLatin1(Plain);
        XFree(Plain);
    }
    return Name;
}

bool TXDisplay::Managed(TWindow Window) const
{
    ::Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    // A zero-length read still reports the property's type, so Type is None exactly when the
    // window has no WM_STATE.
    XGetWindowProperty(Display_, Window, Atom("WM_STATE"), 0, 0, False, AnyPropertyType, &Type,
                       &Format, &Count, &After, &Data);
    if (Data)
        XFree(Data);
    return Type != None;
}

TXDisplay::TWindow TXDisplay::ManagedWithin(TWindow Window) const
{
    // Depth first and bottom child first: the first managed window met is returned and the loop
    // stops there.
    if (Managed(Window))
        return Window;
    ::Window Root = 0, Parent = 0;
    ::Window* Children = nullptr;
    unsigned int Count = 0;
    TWindow Found = 0;
    if (XQueryTree(Display_, Window, &Root, &Parent, &Children, &Count))
        for (unsigned int Index = 0; Index < Count && !Found; ++Index)
            Found = ManagedWithin(Children[Index]);
    if (Children)
        XFree(Children);
    return Found;
}

std::vector<TXDisplay::TWindow> TXDisplay::RootChildren() const
{
    ::Window Root = 0, Parent = 0;
    ::Window* Children = nullptr;
    unsigned int Count = 0;
    if (!XQueryTree(Display_, DefaultRootWindow(Display_), &Root, &Parent, &Children, &Count))
        return {};
    // Copied out so the Xlib array can be freed here.
    std::vector<TWindow> Found(Children, Children + Count);
    if (Children)
        XFree(Children);
    return Found;
}

std::vector<TXDisplay::TTopLevel> TXDisplay::TopLevels() const
{
    std::vector<TTopLevel> Found;
    for (const TWindow Child : RootChildren()) {
        // The root's child is the frame when a window manager reparents, or the program's window
        // itself when none does.
        const QRect Frame = Geometry(Child);
        // A window manager's windows that only take the pointer, round a frame's edges for
        // resizing (KWin's), show nothing.
        XWindowAttributes Attributes;
        if (Frame.isEmpty() || !XGetWindowAttributes(Display_, Child, &Attributes) ||
            Attributes.c_class == InputOnly)
            continue;
        // With no managed window below, the child itself is reported, its Rect and Frame then the
        // same geometry.
        const TWindow Managed = ManagedWithin(Child);
        const TWindow Window = Managed ? Managed : Child;
        const QRect Rect = Geometry(Window);
        // Checked again because a managed window inside a viewable frame can itself be unmapped.
        if (!Rect.isEmpty())
            Found.push_back({Window, WindowName(Window), Rect, Frame});
    }
    return Found;
}

std::vector<QRect> TXDisplay::Popups() const
{
    std::vector<QRect> Found;
    for (const TWindow Child : RootChildren()) {
        XWindowAttributes Attributes;
        // Override-redirect windows are not framed by a window manager, so they are looked for
        // only among the root's children; only viewable ones count.
        if (XGetWindowAttributes(Display_, Child, &Attributes) && Attributes.override_redirect &&
            Attributes.map_state == IsViewable)
            Found.push_back(Geometry(Child));
    }
    return Found;
}

TXDisplay::TWindow TXDisplay::TransientFor(TWindow Window) const
{
    ::Window Owner = 0;
    // XGetTransientForHint returns zero when the hint is missing, giving 0 for none.
    return XGetTransientForHint(Display_, Window, &Owner) ? Owner : 0;
}

QStringList TXDisplay::AtomList(TWindow Window, const char* Property) const
{
    ::Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    QStringList Names;
    // Only 32-bit ATOM data is read; Xlib hands such items as ::Atom, which is long-sized, hence
    // the cast below.
    if (XGetWindowProperty(Display_, Window, Atom(Property), 0, 1024, False, AtomType, &Type,
                           &Format, &Count, &After, &Data) == Success &&
        Data && Format == 32) {
        const auto* Atoms = reinterpret_cast<const ::Atom*>(Data);
        for (unsigned long Index = 0; Index < Count; ++Index)
            if (char* Name = XGetAtomName(Display_, Atoms[Index])) {
                Names << QString::fromLatin1(Name);
                XFree(Name);
            }
    }
    if (Data)
        XFree(Data);
    return Names;
}

QSize TXDisplay::MinimumSize(TWindow Window) const
{
    XSizeHints Hints = {};
    long Supplied = 0;
    // Each limit depends only on its own flag: a window that sets a maximum but no minimum gets an
    // empty minimum here.
    if (!XGetWMNormalHints(Display_, Window, &Hints, &Supplied) || !(Hints.flags & PMinSize))
        return {};
    return {Hints.min_width, Hints.min_height};
}

QSize TXDisplay::MaximumSize(TWindow Window) const
{
    XSizeHints Hints = {};
    long Supplied = 0;
    if (!XGetWMNormalHints(Display_, Window, &Hints, &Supplied) || !(Hints.flags & PMaxSize))
        return {};
    return {Hints.max_width, Hints.max_height};
}

std::vector<QSize> TXDisplay::IconSizes(TWindow Window) const
{
    ::Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    std::vector<QSize> Sizes;
    // Width, height, then that many pixels, for each image; Xlib hands 32-bit items as longs.
    if (XGetWindowProperty(Display_, Window, Atom("_NET_WM_ICON"), 0, 1 << 20, False, CardinalType,
                           &Type, &Format, &Count, &After, &Data) == Success &&
        Data && Format == 32) {
        const auto* Items = reinterpret_cast<const long*>(Data);
        // Each image takes 2 + width * height items: a 16x16 then a 32x32 icon put the second
        // header at item 258 and the end at 258 + 2 + 1024 = 1284. A zero width or height stops
        // the walk, since At could not advance past it.
        for (unsigned long At = 0; At + 2 <= Count;) {
            const QSize Size(static_cast<int>(Items[At]), static_cast<int>(Items[At + 1]));
            if (Size.isEmpty())
                break;
            Sizes.push_back(Size);
            At += 2 + static_cast<unsigned long>(Size.width()) * Size.height();
        }
    }
    if (Data)
        XFree(Data);
    return Sizes;
}

QRect TXDisplay::WorkArea() const
{
    ::Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    // The whole screen is kept unless the root holds exactly four 32-bit items.
    QRect Area({0, 0}, ScreenSize());
    // The first desktop's: left, top, width and height, as longs.
    if (XGetWindowProperty(Display_, DefaultRootWindow(Display_), Atom("_NET_WORKAREA"), 0, 4,
                           False, CardinalType, &Type, &Format, &Count, &After, &Data) == Success &&
        Data && Format == 32 && Count == 4) {
        const auto* Items = reinterpret_cast<const long*>(Data);
        Area = QRect(static_cast<int>(Items[0]), static_cast<int>(Items[1]),
                     static_cast<int>(Items[2]), static_cast<int>(Items[3]));
    }
    if (Data)
        XFree(Data);
    return Area;
}

TXDisplay::TWindow TXDisplay::Focused() const
{
    ::Window Window = 0;
    int Revert = 0;
    // Returns whatever the server reports, which may be None (0) or PointerRoot rather than a
    // program's window.
    XGetInputFocus(Display_, &Window, &Revert);
    return Window;
}

bool TXDisplay::HasWindowManager() const
{
    ::Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char* Data = nullptr;
    XGetWindowProperty(Display_, DefaultRootWindow(Display_), Atom("_NET_SUPPORTING_WM_CHECK"), 0,
                       1, False, WindowType, &Type, &Format, &Count, &After, &Data);
    // A window manager counts as running when the root names exactly one check window.
    const bool Found = Data && Count == 1;
    if (Data)
        XFree(Data);
    return Found;
}

QRect TXDisplay::Geometry(TWindow Window) const
{
    XWindowAttributes Attributes;
    // map_state is IsViewable only when the window and all its ancestors are mapped, so a window
    // in a hidden frame counts as gone.
    if (!XGetWindowAttributes(Display_, Window, &Attributes) || Attributes.map_state != IsViewable)
        return {};
    ::Window Child = 0;
    int X = 0, Y = 0;
    // The attributes' x and y are relative to the parent, a frame under a window manager, so the
    // origin is translated into root coordinates instead.
    XTranslateCoordinates(Display_, Window, DefaultRootWindow(Display_), 0, 0, &X, &Y, &Child);
    return {X, Y, Attributes.width, Attributes.height};
}

QRect TXDisplay::Frame(TWindow Window) const
{
    // Up to the root's child that holds the window.
    for (;;) {
        ::Window Root = 0, Parent = 0;
        ::Window* Children = nullptr;
        unsigned int Count = 0;
        // A failed query, such as for a window that has gone, ends the climb with an empty
        // rectangle.
        if (!XQueryTree(Display_, Window, &Root, &Parent, &Children, &Count))
            return {};
        if (Children)
            XFree(Children);
        // !Parent covers the root itself, whose parent is None.
        if (Parent == Root || !Parent)
            return Geometry(Window);
        Window = Parent;
    }
}

QSize TXDisplay::ScreenSize() const
{
    return {DisplayWidth(Display_, DefaultScreen(Display_)),
            DisplayHeight(Display_, DefaultScreen(Display_))};
}

QImage TXDisplay::Grab(const QRect& OnScreen) const
{
    // A rootless server has no picture of its own root window, so pictures come from the server
    // showing it, in the same screen coordinates.
    if (PicturesFrom_)
        return PicturesFrom_->Grab(OnScreen);
    const QRect Screen({0, 0}, ScreenSize());
    // Clipped to the screen because XGetImage fails on a rectangle reaching outside the root; a
    // rectangle partly off screen gives a smaller image.
    const QRect Area = OnScreen & Screen;
    if (Area.isEmpty())
        return {};
    XImage* Shot = XGetImage(Display_, DefaultRootWindow(Display_), Area.x(), Area.y(),
                             static_cast<unsigned>(Area.width()),
                             static_cast<unsigned>(Area.height()), AllPlanes, ZPixmap);
    if (!Shot)
        return {};
    // Pixels are unpacked through the image's masks, so the channel order of the server's visual
    // does not matter.
    const int RedShift = ChannelShift(Shot->red_mask);
    const int GreenShift = ChannelShift(Shot->green_mask);
    const int BlueShift = ChannelShift(Shot->blue_mask);
    QImage Picture(Area.size(), QImage::Format_RGB32);
    for (int Y = 0; Y < Area.height(); ++Y)
        for (int X = 0; X < Area.width(); ++X) {
            const unsigned long Pixel = XGetPixel(Shot, X, Y);
            Picture.setPixel(X, Y,
                             qRgb(static_cast<int>((Pixel & Shot->red_mask) >> RedShift),
                                  static_cast<int>((Pixel & Shot->green_mask) >> GreenShift),
                                  static_cast<int>((Pixel & Shot->blue_mask) >> BlueShift)));
        }
    XDestroyImage(Shot);
    return Picture;
}

void TXDisplay::Focus(TWindow Window) const
{
    // RevertToParent: should the window go away, the focus passes to its parent.
    XSetInputFocus(Display_, Window, RevertToParent, CurrentTime);
    // Synced so the server has the focus change before the window manager is looked for or asked.
    XSync(Display_, False);
    if (!HasWindowManager())
        return;
    // A window manager that keeps the keyboard on the window it made active (KWin) takes it
    // back a moment later; asked as a task bar asks, it makes this one active instead.
    XEvent Message = {};
    Message.xclient.type = ClientMessage;
    Message.xclient.window = Window;
    Message.xclient.message_type = Atom("_NET_ACTIVE_WINDOW");
    Message.xclient.format = 32;
    Message.xclient.data.l[0] = TaskBarSource;
    Message.xclient.data.l[1] = CurrentTime;
    // Sent to the root with the substructure masks, which is where a window manager listens for
    // such requests.
    XSendEvent(Display_, DefaultRootWindow(Display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &Message);
    XSync(Display_, False);
    const QDeadlineTimer Activated(ActivatePatienceMs);
    // Gives up after ActivatePatienceMs without any report; callers learn the outcome only from
    // Focused().
    while (Focused() != Window && !Activated.hasExpired())
        QThread::msleep(PollMs);
}

void TXDisplay::RequestClose(TWindow Window) const
{
    XEvent Message = {};
    Message.xclient.type = ClientMessage;
    Message.xclient.window = Window;
    Message.xclient.message_type = Atom("WM_PROTOCOLS");
    Message.xclient.format = 32;
    Message.xclient.data.l[0] = static_cast<long>(Atom("WM_DELETE_WINDOW"));
    Message.xclient.data.l[1] = CurrentTime;
    // Sent to the window itself with no event mask, so only the client that owns it gets the
    // message.
    XSendEvent(Display_, Window, False, NoEventMask, &Message);
    XSync(Display_, False);
}

void TXDisplay::Iconify(TWindow Window) const
{
    // XIconifyWindow asks the window manager through the root window; with no window manager
    // running, the window stays as it is.
    XIconifyWindow(Display_, Window, DefaultScreen(Display_));
    XSync(Display_, False);
}

bool TXDisplay::Keys(const QStringList& Keys) const
{
    // The 40 ms delay between keys gives the program time to handle each one before the next
    // arrives.
    return RunTool(Name_, "xdotool", QStringList{"key", "--delay", "40"} + Keys);
}

bool TXDisplay::PointAt(QPoint At) const
{
    return RunTool(Name_, "xdotool",
                   {"mousemove", QString::number(At.x()), QString::number(At.y())});
}

bool TXDisplay::Click(QPoint At) const
{
    // Waiting for the motion (--sync) would wait for ever when the pointer is already there.
    return RunTool(Name_, "xdotool",
                   {"mousemove", QString::number(At.x()), QString::number(At.y()), "click", "1"});
}
