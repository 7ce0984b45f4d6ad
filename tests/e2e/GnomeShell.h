#pragma once

#include "Compositor.h"
#include "XDisplay.h"

#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <vector>

// GNOME's compositor, GNOME Shell with mutter, nested on the test's virtual X server, as a GNOME
// session runs it less the session manager, with XWayland where asked. Its top bar shows;
// the overview it opens at start is closed. Its windows are found as the shell itself reports
// them, through its own script evaluation on a session bus of its own (allowed by a small
// extension of the test's): each window's frame, title, parent, stacking and which one has the
// keyboard. Qt draws its own title bars on GNOME's native Wayland windows, and the shell knows
// them only as part of the window: there a window's Rect is its Frame.
class TGnomeShell : public TCompositor
{
public:
    TGnomeShell() = default;
    ~TGnomeShell() override;
    TGnomeShell(const TGnomeShell&) = delete;
    TGnomeShell& operator=(const TGnomeShell&) = delete;

    bool Start(const QString& Name, const TXDisplay& Shown, QString& Error);
    QString WaylandDisplay() const override { return Folder_.filePath(SocketName); }
    QString XDisplay() const override { return XDisplay_; }

    std::vector<TTopLevel> TopLevels() const override;
    std::vector<QRect> Popups() const override;
    QRect Geometry(TWindow Window) const override;
    QRect Frame(TWindow Window) const override;
    QSize ScreenSize() const override { return Shown_->ScreenSize(); }
    QImage Grab(const QRect& OnScreen) const override { return Shown_->Grab(OnScreen); }
    TWindow TransientFor(TWindow Window) const override;
    // Wayland's size limits are not told: empty.
    QSize MinimumSize(TWindow) const override { return {}; }
    QSize MaximumSize(TWindow) const override { return {}; }
    TWindow Focused() const override;
    // Activated as the overview or a task bar does, and waited for.
    void Focus(TWindow Window) const override;
    void RequestClose(TWindow Window) const override;
    bool Keys(const QStringList& Keys) const override;
    bool Click(QPoint At) const override;
    bool PointAt(QPoint At) const override;
    // The top-level windows from the bottom of the stack to its top.
    std::vector<TWindow> Stacking() const;

private:
    static constexpr const char* SocketName = "wayland-test";

    struct TShellWindow {
        TTopLevel Window;
        TWindow Parent = 0;
        bool Focused = false;
        bool Popup = false;
    };
    std::vector<TShellWindow> Windows() const;
    std::optional<TShellWindow> Find(TWindow Window) const;
    // What the script gives, as text; empty with Ok false where the shell refused it.
    QString Evaluate(const QString& Script, bool* Ok = nullptr) const;
    bool StartBuses(QString& Error);
    bool WriteSettings(QString& Error);

    QTemporaryDir Folder_;
    QString Name_;
    const TXDisplay* Shown_ = nullptr;
    QString XDisplay_;
    QProcess SystemBus_;
    QProcess SessionBus_;
    QString SessionAddress_;
    QProcess Process_;
};
