/*
 * Parses the compositor's protocol dump one line at a time. Take splits each line into client,
 * direction, object and message, then hands events to Event and requests to Request. Per-client
 * records hold top-level windows keyed by the client's address, while keyboard focus, the pointed
 * client and the post-focus round trip are shared across clients. A client's record starts afresh
 * when it asks for its first registry, so a reused address does not inherit an earlier client's
 * windows. The queries read only this state, so they reflect just the lines Take has been given so
 * far.
 */
#include "WaylandTrace.h"

#include <QRegularExpression>

namespace
{

// "client 0x55d1c0 rq xdg_toplevel@19.set_title("Padloom")": the client, request or event, the
// object, its number, the message and its arguments.
const QRegularExpression LineForm(R"(client (0x[0-9a-f]+) (rq|ev) (\w+)@(\d+)\.(\w+)\((.*)\)\s*$)");
// The number of an object in an argument list: "wl_surface@16".
const QRegularExpression ObjectForm(R"((\w+)@(\d+))");
// The whole argument list of set_min_size or set_max_size, two integers: "300, 200".
const QRegularExpression NumbersForm(R"(^(-?\d+), (-?\d+)$)");

// Counts only objects of that interface and returns the Nth one's number, or 0 when there are
// fewer: for "wl_surface@16, wl_surface@20" and Nth 1, 20.
unsigned ObjectNumber(const QByteArray& Arguments, const QString& Interface, int Nth = 0)
{
    auto Found = ObjectForm.globalMatch(QString::fromUtf8(Arguments));
    for (int Seen = 0; Found.hasNext();) {
        const auto Match = Found.next();
        if (Match.captured(1) == Interface && Seen++ == Nth)
            return Match.captured(2).toUInt();
    }
    return 0;
}

// Any other argument form gives an invalid QSize.
QSize SizeOf(const QByteArray& Arguments)
{
    const auto Match = NumbersForm.match(QString::fromUtf8(Arguments));
    return Match.hasMatch() ? QSize(Match.captured(1).toInt(), Match.captured(2).toInt()) : QSize();
}

} // namespace

void TWaylandTrace::Take(const QByteArray& Line)
{
    const auto Match = LineForm.match(QString::fromUtf8(Line));
    if (!Match.hasMatch())
        return;
    const QByteArray Client = Match.captured(1).toLatin1();
    const QByteArray Object = Match.captured(3).toLatin1();
    const unsigned Id = Match.captured(4).toUInt();
    const QByteArray Name = Match.captured(5).toLatin1();
    const QByteArray Arguments = Match.captured(6).toUtf8();
    // Events never start a client record; only a request can.
    if (Match.captured(2) == "ev") {
        Event(Client, Object, Id, Name, Arguments);
        return;
    }
    // A client's first object, its first registry: an address the compositor gave a client now
    // gone may be another client's now. Qt asks for more registries later.
    if (Object == "wl_display" && Name == "get_registry" &&
        ObjectNumber(Arguments, "wl_registry") == 2) {
        // Started_ only grows, so a later client at the same address always outranks the earlier
        // one, and assigning a new record drops the old one's windows.
        Clients_[Client] = TClient{++Started_, {}, {}, {}};
        if (Focused_ && Focused_->Client == Client)
            Focused_.reset();
        return;
    }
    // A client first seen here, with no first registry traced, is made with Order 0, which
    // ClientOf never picks.
    Request(Clients_[Client], Object, Id, Name, Arguments);
    // Qt makes a window active at the end of a round trip it begins when the window gets the
    // keyboard; what it does after that round trip shows the window active: a new picture,
    // its title bar active, or a field of it taking text.
    const bool FromFocused = Focused_ && Focused_->Client == Client;
    // Only the first sync after the keyboard entered is recorded; if it names no wl_callback, the
    // 0 lets the next sync be tried.
    if (FromFocused && Object == "wl_display" && Name == "sync" && !RoundTrip_)
        RoundTrip_ = ObjectNumber(Arguments, "wl_callback");
    const bool Shows =
        (Object == "wl_surface" && Name == "commit" && Focused_ == TSurfaceOf{Client, Id}) ||
        (Object == "zwp_text_input_v1" && Name == "activate" &&
         Focused_ == TSurfaceOf{Client, ObjectNumber(Arguments, "wl_surface")});
    // A commit or text activation before that round trip's done event does not count.
    if (Shows && RoundTripDone_)
        ActiveSinceFocus_ = true;
    if (Object == "wl_surface" && Name == "destroy" && Focused_ == TSurfaceOf{Client, Id})
        Focused_.reset();
}

void TWaylandTrace::Request(TClient& Client, const QByteArray& Object, unsigned Id,
                            const QByteArray& Name, const QByteArray& Arguments)
{
    if (Object == "xdg_wm_base" && Name == "get_xdg_surface") {
        Client.SurfaceOfXdg[ObjectNumber(Arguments, "xdg_surface")] =
            ObjectNumber(Arguments, "wl_surface");
    } else if (Object == "xdg_surface" && Name == "get_toplevel") {
        const unsigned Toplevel = ObjectNumber(Arguments, "xdg_toplevel");
        // A top-level number may be one a destroyed top-level had, so its old parent link goes; an
        // xdg_surface never seen gives surface 0.
        Client.Toplevels[Toplevel] = {Client.SurfaceOfXdg[Id], {}, {}, {}, 0};
        Client.ParentOf.erase(Toplevel);
    } else if (Object == "xdg_toplevel" && Client.Toplevels.contains(Id)) {
        TToplevel& Toplevel = Client.Toplevels[Id];
        if (Name == "destroy") {
            Client.Toplevels.erase(Id);
            Client.ParentOf.erase(Id);
        } else if (Name == "set_title") {
            // The one argument, a quoted string.
            Toplevel.Title = QString::fromUtf8(Arguments.mid(1, Arguments.size() - 2));
        } else if (Name == "set_min_size") {
            Toplevel.Minimum = SizeOf(Arguments);
        } else if (Name == "set_max_size") {
            Toplevel.Maximum = SizeOf(Arguments);
        } else if (Name == "set_parent") {
            // A nil parent stores 0, for which ToplevelOn finds no top-level, so ParentSurface
            // stays 0.
            Client.ParentOf[Id] = ObjectNumber(Arguments, "xdg_toplevel");
        }
    }
}

void TWaylandTrace::Event(const QByteArray& Client, const QByteArray& Object, unsigned Id,
                          const QByteArray& Name, const QByteArray& Arguments)
{
    if (Object == "wl_pointer" && (Name == "enter" || Name == "motion"))
        ++PointerNews_;
    if (Object == "wl_pointer" && Name == "enter")
        Pointed_ = Client;
    else if (Object == "wl_pointer" && Name == "leave" && Pointed_ == Client)
        Pointed_.clear();
    // Only the focused client's callback with the number Take recorded completes the round trip.
    if (Object == "wl_callback" && Name == "done" && Focused_ && Focused_->Client == Client &&
        RoundTrip_ == Id)
        RoundTripDone_ = true;
    if (Object != "wl_keyboard")
        return;
    if (Name == "enter") {
        Focused_ = TSurfaceOf{Client, ObjectNumber(Arguments, "wl_surface")};
        // Each keyboard entry restarts the wait for the window to show active.
        ActiveSinceFocus_ = RoundTripDone_ = false;
        RoundTrip_ = 0;
    } else if (Name == "leave" && Focused_ && Focused_->Client == Client)
        Focused_.reset();
}

std::optional<TWaylandTrace::TToplevel> TWaylandTrace::ToplevelOn(const TSurfaceOf& Surface) const
{
    const auto Client = Clients_.find(Surface.Client);
    if (Client == Clients_.end())
        return std::nullopt;
    // Returns the first top-level in object-number order on that surface; a parent since destroyed
    // gives ParentSurface 0.
    for (const auto& [Id, Toplevel] : Client->second.Toplevels)
        if (Toplevel.Surface == Surface.Surface) {
            TToplevel Found = Toplevel;
            const auto Parent = Client->second.ParentOf.find(Id);
            if (Parent != Client->second.ParentOf.end()) {
                const auto Owner = Client->second.Toplevels.find(Parent->second);
                Found.ParentSurface =
                    Owner == Client->second.Toplevels.end() ? 0 : Owner->second.Surface;
            }
            return Found;
        }
    return std::nullopt;
}

QByteArray TWaylandTrace::ClientOf(unsigned Surface, const QString& Title) const
{
    QByteArray Found;
    long long Newest = 0;
    for (const auto& [Name, Client] : Clients_) {
        const auto Toplevel = ToplevelOn({Name, Surface});
        // Strictly greater, so Order 0 never wins: clients with Order 2 and 5 both showing
        // 'Padloom' on surface 15 give the one with 5.
        if (Toplevel && Toplevel->Title == Title && Client.Order > Newest) {
            Found = Name;
            Newest = Client.Order;
        }
    }
    return Found;
}

std::optional<TWaylandTrace::TToplevel> TWaylandTrace::Find(unsigned Surface,
                                                            const QString& Title) const
{
    const QByteArray Client = ClientOf(Surface, Title);
    if (Client.isEmpty())
        return std::nullopt;
    return ToplevelOn({Client, Surface});
}

bool TWaylandTrace::KeyboardWithClientOf(unsigned Surface, const QString& Title) const
{
    const QByteArray Client = ClientOf(Surface, Title);
    return Focused_ && !Client.isEmpty() && Focused_->Client == Client;
}

bool TWaylandTrace::PointerOnAWindow() const
{
    const auto Client = Clients_.find(Pointed_);
    // A client with no top-level, such as the compositor's own background, gives false.
    return Client != Clients_.end() && !Client->second.Toplevels.empty();
}
