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
class TKWin : public TReportingCompositor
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

    // Whether KWin's title bar offers to maximise or minimise the window.
    bool OffersMaximise(TWindow Window) const;
    bool OffersMinimise(TWindow Window) const;
    // Made active as a task bar asks, and waited for.
    void Focus(TWindow Window) const override;
    // As its close box does.
    void RequestClose(TWindow Window) const override;

private:
    static constexpr const char* SocketName = "wayland-test";

    std::vector<TReported> Reported() const override;
    // Runs a script in KWin; what it prints, line by line, less KWin's prefix.
    QStringList RunScript(const QString& Source) const;
    bool Call(const QString& Path, const QString& Interface, const QString& Method,
              const QVariantList& Arguments, QVariant* Answer = nullptr) const;
    TWindow IdOf(const QString& Uuid) const;
    QString UuidOf(TWindow Window) const;
    bool StartBus(QString& Error);

    QTemporaryDir Folder_;
    QString XDisplay_;
    QProcess Bus_;
    QString BusAddress_;
    QProcess Process_;
    mutable std::unique_ptr<QFile> Log_;
    mutable int Scripts_ = 0;
    // KWin names windows by UUID; the tests by number.
    mutable std::map<QString, TWindow> Ids_;
};
