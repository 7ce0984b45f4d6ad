#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <map>
#include <optional>

// What Wayland clients told the compositor and what it told them, read from the compositor's
// dump of every client's protocol (Weston's "proto" debug stream), one line at a time: each
// client's top-level windows with their titles, size limits and parents, and which surface has
// the keyboard.
class TWaylandTrace
{
public:
    struct TToplevel {
        unsigned Surface = 0; // the client's wl_surface object
        QString Title;
        QSize Minimum, Maximum;
        unsigned ParentSurface = 0; // of the top-level set as its parent, 0 for none
    };
    // A client's surface as the compositor names it: the client, and the object's number there.
    struct TSurfaceOf {
        QByteArray Client;
        unsigned Surface = 0;
        bool operator==(const TSurfaceOf&) const = default;
    };

    // Takes one line of the dump; lines it does not know are passed over.
    void Take(const QByteArray& Line);

    // The top-level window on that surface whose title is Title, in the client that made one
    // last: a client's object numbers are its own, so only the title tells two clients apart.
    std::optional<TToplevel> Find(unsigned Surface, const QString& Title) const;
    // The surface with the keyboard, and the top-level window on it.
    std::optional<TSurfaceOf> Focused() const { return Focused_; }
    // Whether the program with the keyboard has shown since that it made the window active, as
    // it takes typing only then: it drew the window anew (its title bar active) or a field of it
    // began to take text.
    bool FocusedIsActive() const { return Focused_ && ActiveSinceFocus_; }
    std::optional<TToplevel> ToplevelOn(const TSurfaceOf& Surface) const;
    // Whether the pointer is over a surface of a client with a top-level window: not over the
    // compositor's own background.
    bool PointerOnAWindow() const;
    // How many times the compositor has told a client of the pointer, to tell a fresh answer.
    long long PointerNews() const { return PointerNews_; }
    // Whether the keyboard is on any surface of the client Find gives, its menus included.
    bool KeyboardWithClientOf(unsigned Surface, const QString& Title) const;

private:
    struct TClient {
        long long Order = 0; // when it started, to tell a newer client of the same address
        std::map<unsigned, unsigned> SurfaceOfXdg; // xdg_surface -> wl_surface
        std::map<unsigned, TToplevel> Toplevels;   // by xdg_toplevel object
        std::map<unsigned, unsigned> ParentOf;     // xdg_toplevel -> xdg_toplevel
    };
    void Request(TClient& Client, const QByteArray& Object, unsigned Id, const QByteArray& Name,
                 const QByteArray& Arguments);
    // The client Find takes the window from; empty for none.
    QByteArray ClientOf(unsigned Surface, const QString& Title) const;
    void Event(const QByteArray& Client, const QByteArray& Object, unsigned Id,
               const QByteArray& Name, const QByteArray& Arguments);

    std::map<QByteArray, TClient> Clients_;
    std::optional<TSurfaceOf> Focused_;
    bool ActiveSinceFocus_ = false;
    unsigned RoundTrip_ = 0; // the client's first round trip since, by its callback
    bool RoundTripDone_ = false;
    QByteArray Pointed_; // the client the pointer is over, empty for none
    long long PointerNews_ = 0;
    long long Started_ = 0;
};
