#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryFile>

#include <optional>

// A desktop session bus of the test's own, with the desktop's accessibility bus brought up on
// it and a screen reader said to be listening, as on a desktop where one runs. Programs started
// afterwards find it through DBUS_SESSION_BUS_ADDRESS, which Start sets in the test's own
// environment. The buses end with the object, or with the test program.
class TDesktopBus
{
public:
    TDesktopBus() = default;
    ~TDesktopBus();
    TDesktopBus(const TDesktopBus&) = delete;
    TDesktopBus& operator=(const TDesktopBus&) = delete;

    bool Start(QString& Error);
    // The accessibility bus, where assistive technology reads the programs.
    QDBusConnection Accessibility() const { return QDBusConnection(AccessibilityName); }

private:
    bool StartDaemon(QString& Error);
    static inline const QString AccessibilityName = "padloom-e2e-accessibility";
    QTemporaryFile Config_;
    QProcess Daemon_;
};

// An object a program offers on the accessibility bus, as a screen reader reads it.
struct TAtSpiObject {
    QString Service;
    QString Path;
};

// AT-SPI's own numbering of an object's states (atspi-constants.h).
enum TAtSpiState {
    spiChecked = 4,
    spiFocusable = 11,
    spiPressed = 20,
    spiShowing = 25,
    spiVisible = 30
};

// Reads the accessibility bus as a screen reader does: from the desktop down.
class TAtSpiReader
{
public:
    explicit TAtSpiReader(QDBusConnection Bus) : Bus_(Bus) {}

    // The first object below the desktop, depth first, with this role name and name.
    std::optional<TAtSpiObject> Find(const QString& RoleName, const QString& Name) const;
    bool HasState(const TAtSpiObject& Object, TAtSpiState State) const;
    QString Name(const TAtSpiObject& Object) const;
    QString RoleName(const TAtSpiObject& Object) const;
    QList<TAtSpiObject> Children(const TAtSpiObject& Object) const;

private:
    std::optional<TAtSpiObject> FindBelow(const TAtSpiObject& Object, const QString& RoleName,
                                          const QString& Name, int Depth) const;
    QDBusConnection Bus_;
};
