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
class TGnomeShell : public TReportingCompositor
{
public:
    TGnomeShell() = default;
    ~TGnomeShell() override;
    TGnomeShell(const TGnomeShell&) = delete;
    TGnomeShell& operator=(const TGnomeShell&) = delete;

    bool Start(const QString& Name, const TXDisplay& Shown, QString& Error);
    QString WaylandDisplay() const override { return Folder_.filePath(SocketName); }
    QString XDisplay() const override { return XDisplay_; }

    // Activated as the overview or a task bar does, and waited for.
    void Focus(TWindow Window) const override;
    void RequestClose(TWindow Window) const override;

private:
    static constexpr const char* SocketName = "wayland-test";

    std::vector<TReported> Reported() const override;
    // What the script gives, as text; empty with Ok false where the shell refused it.
    QString Evaluate(const QString& Script, bool* Ok = nullptr) const;
    bool StartBuses(QString& Error);
    bool WriteSettings(QString& Error);

    QTemporaryDir Folder_;
    QString XDisplay_;
    QProcess SystemBus_;
    QProcess SessionBus_;
    QString SessionAddress_;
    QProcess Process_;
};
