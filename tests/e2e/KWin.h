#pragma once

#include "Compositor.h"
#include "XDisplay.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <vector>

// KDE's compositor, kwin_wayland, on the test's virtual X server through its X11 back end, as
// a Plasma session runs it less the shell: its own frames (Breeze) around every window, drawn
// by the compositor, native Wayland clients' included. Its windows are found and told apart as
// KWin itself reports them, through its scripting interface on a session bus of its own: each
// window's frame and content, title, parent, size limits, stacking, and which one is active.
class TKWin : public TCompositor
{
public:
    TKWin() = default;
    ~TKWin() override;
    TKWin(const TKWin&) = delete;
    TKWin& operator=(const TKWin&) = delete;

    // On the X server Name, read back through Shown; with XWayland where asked.
    bool Start(const QString& Name, const TXDisplay& Shown, bool XWayland, QString& Error);
    QString WaylandDisplay() const override { return Folder_.filePath(SocketName); }
    QString XDisplay() const override { return XDisplay_; }

    std::vector<TTopLevel> TopLevels() const override;
    // KWin's own popup windows (xdg_popup), open menus and lists.
    std::vector<QRect> Popups() const override;
    QRect Geometry(TWindow Window) const override;
    QRect Frame(TWindow Window) const override;
    QSize ScreenSize() const override { return Shown_->ScreenSize(); }
    QImage Grab(const QRect& OnScreen) const override { return Shown_->Grab(OnScreen); }
    TWindow TransientFor(TWindow Window) const override;
    QSize MinimumSize(TWindow Window) const override;
    QSize MaximumSize(TWindow Window) const override;
    // Whether KWin's title bar offers to maximise or minimise the window.
    bool OffersMaximise(TWindow Window) const;
    bool OffersMinimise(TWindow Window) const;
    // The window KWin has made active.
    TWindow Focused() const override;
    // Made active as a task bar asks, and waited for.
    void Focus(TWindow Window) const override;
    // As its close box does.
    void RequestClose(TWindow Window) const override;
    bool Keys(const QStringList& Keys) const override;
    bool Click(QPoint At) const override;
    bool PointAt(QPoint At) const override;
    // The windows from the bottom of the stack to its top, only KWin's own ids: to tell which
    // lies over which.
    std::vector<TWindow> Stacking() const;

private:
    static constexpr const char* SocketName = "wayland-test";

    struct TKWinWindow {
        TTopLevel Window;
        TWindow Parent = 0;
        bool Active = false;
        bool Popup = false;
        int Stacking = 0;
        QSize Minimum, Maximum;
        bool Maximisable = false, Minimisable = false;
    };
    std::vector<TKWinWindow> Windows() const;
    std::optional<TKWinWindow> Find(TWindow Window) const;
    // Runs a script in KWin; what it prints, line by line, less KWin's prefix.
    QStringList RunScript(const QString& Source) const;
    bool Call(const QString& Path, const QString& Interface, const QString& Method,
              const QVariantList& Arguments, QVariant* Answer = nullptr) const;
    TWindow IdOf(const QString& Uuid) const;
    QString UuidOf(TWindow Window) const;
    bool StartBus(QString& Error);

    QTemporaryDir Folder_;
    QString Name_;
    const TXDisplay* Shown_ = nullptr;
    QString XDisplay_;
    QProcess Bus_;
    QString BusAddress_;
    QProcess Process_;
    mutable std::unique_ptr<QFile> Log_;
    mutable int Scripts_ = 0;
    // KWin names windows by UUID; the tests by number.
    mutable std::map<QString, TWindow> Ids_;
};
