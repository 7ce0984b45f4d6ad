// The plain decisions of the start-up sequence: which ids the sudo variables hold, whom the
// program becomes, and which environment variables would let Qt load someone's code.

#include "Identity.h"
#include "LoaderEnvironment.h"

#include <QTest>

#include <cstdlib>

// Registers the enum with Qt's meta-type system so it can be a column type in
// choosesWhomToBecome_data.
Q_DECLARE_METATYPE(TIdentityChoice::TKind)

namespace
{

// A null QByteArray stands for an unset variable, an empty one for a variable set to "".
const char* Value(const QByteArray& Text)
{
    // constData of an empty, non-null array is an empty C string, so the functions under test see
    // "" rather than nullptr.
    return Text.isNull() ? nullptr : Text.constData();
}

} // namespace

class TestPortAccessDecisions : public QObject
{
    Q_OBJECT

private slots:
    // The rows accept only plain decimal text with no sign, space, leading zero or trailing
    // characters, and values up to 4294967294; 4294967295, wider values, empty and unset text are
    // all rejected.
    void parsesOnlyPlainIds_data()
    {
        QTest::addColumn<QByteArray>("Text");
        QTest::addColumn<bool>("IsId");
        // Id is read only for rows whose IsId is true.
        QTest::addColumn<uint>("Id");

        QTest::newRow("zero") << QByteArray("0") << true << 0u;
        QTest::newRow("nobody") << QByteArray("65534") << true << 65534u;
        QTest::newRow("largest id") << QByteArray("4294967294") << true << 4294967294u;
        QTest::newRow("the no-id value") << QByteArray("4294967295") << false << 0u;
        QTest::newRow("beyond 32 bits") << QByteArray("4294967296") << false << 0u;
        QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551617") << false << 0u;
        QTest::newRow("empty") << QByteArray("") << false << 0u;
        QTest::newRow("unset") << QByteArray() << false << 0u;
        QTest::newRow("minus") << QByteArray("-1") << false << 0u;
        QTest::newRow("plus") << QByteArray("+1000") << false << 0u;
        QTest::newRow("leading space") << QByteArray(" 1000") << false << 0u;
        QTest::newRow("trailing newline") << QByteArray("1000\n") << false << 0u;
        QTest::newRow("leading zero") << QByteArray("01000") << false << 0u;
        QTest::newRow("hexadecimal") << QByteArray("0x3e8") << false << 0u;
        QTest::newRow("trailing letters") << QByteArray("1000abc") << false << 0u;
    }

    void parsesOnlyPlainIds()
    {
        QFETCH(QByteArray, Text);
        QFETCH(bool, IsId);
        QFETCH(uint, Id);
        // Acceptance is decided by has_value alone; the parsed value is compared only after that.
        const auto Parsed = ParseId(Value(Text));
        QCOMPARE(Parsed.has_value(), IsId);
        if (IsId)
            QCOMPARE(*Parsed, Id);
    }

    // In these rows a real uid other than 0 keeps its identity even when the variables name root;
    // root with neither variable, or with both naming 0, gets ikLockRoot; root with one variable
    // missing or unparseable gets ikRefuse; root with both parseable and the user id not 0
    // switches to them.
    void choosesWhomToBecome_data()
    {
        QTest::addColumn<uint>("RealUid");
        QTest::addColumn<QByteArray>("SudoUid");
        QTest::addColumn<QByteArray>("SudoGid");
        QTest::addColumn<TIdentityChoice::TKind>("Kind");
        QTest::addColumn<uint>("Uid");
        QTest::addColumn<uint>("Gid");

        // Value turns this null array into nullptr, which stands for an unset variable.
        const QByteArray Unset;
        QTest::newRow("user") << 1000u << Unset << Unset << TIdentityChoice::ikKeep << 0u << 0u;
        QTest::newRow("user with sudo variables of their own")
            << 1000u << QByteArray("0") << QByteArray("0") << TIdentityChoice::ikKeep << 0u << 0u;
        QTest::newRow("root") << 0u << Unset << Unset << TIdentityChoice::ikLockRoot << 0u << 0u;
        QTest::newRow("root through sudo") << 0u << QByteArray("1000") << QByteArray("1001")
                                           << TIdentityChoice::ikSwitch << 1000u << 1001u;
        QTest::newRow("root through sudo, user in group root")
            << 0u << QByteArray("1000") << QByteArray("0") << TIdentityChoice::ikSwitch << 1000u
            << 0u;
        QTest::newRow("root who ran sudo as root")
            << 0u << QByteArray("0") << QByteArray("0") << TIdentityChoice::ikLockRoot << 0u << 0u;
        QTest::newRow("user id without group id")
            << 0u << QByteArray("1000") << Unset << TIdentityChoice::ikRefuse << 0u << 0u;
        QTest::newRow("group id without user id")
            << 0u << Unset << QByteArray("1000") << TIdentityChoice::ikRefuse << 0u << 0u;
        QTest::newRow("user id that is none")
            << 0u << QByteArray("") << QByteArray("1000") << TIdentityChoice::ikRefuse << 0u << 0u;
        QTest::newRow("group id that is none") << 0u << QByteArray("1000") << QByteArray("staff")
                                               << TIdentityChoice::ikRefuse << 0u << 0u;
    }

    void choosesWhomToBecome()
    {
        QFETCH(uint, RealUid);
        QFETCH(QByteArray, SudoUid);
        QFETCH(QByteArray, SudoGid);
        QFETCH(TIdentityChoice::TKind, Kind);
        QFETCH(uint, Uid);
        QFETCH(uint, Gid);
        const TIdentityChoice Choice = ChooseIdentity(RealUid, Value(SudoUid), Value(SudoGid));
        QCOMPARE(Choice.Kind, Kind);
        // Refusal must be non-empty exactly when Kind is ikRefuse, and empty for every other kind.
        QCOMPARE(Choice.Refusal.empty(), Kind != TIdentityChoice::ikRefuse);
        // Uid and Gid are compared only for a switch; the 0 given in other rows is not checked.
        if (Kind == TIdentityChoice::ikSwitch) {
            QCOMPARE(Choice.Uid, Uid);
            QCOMPARE(Choice.Gid, Gid);
        }
    }

    // Qt and GTK plugin and module variables must count as loading code, while exact-name
    // neighbours, a lower-case spelling and the empty name must not, so only an exact,
    // case-sensitive name matches.
    void knowsWhichVariablesLoadCode_data()
    {
        QTest::addColumn<QString>("Name");
        QTest::addColumn<bool>("Loads");

        // Folders and plugin names Qt loads from at start-up.
        for (const char* Name :
             {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_PLATFORMTHEME",
              "QT_STYLE_OVERRIDE", "QT_QPA_GENERIC_PLUGINS", "QT_IM_MODULE",
              "QT_XCB_GL_INTEGRATION", "QT_QPA_EGLFS_INTEGRATION", "QT_WAYLAND_SHELL_INTEGRATION",
              "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "QT_WAYLAND_DECORATION"})
            QTest::newRow(Name) << QString(Name) << true;
        // GTK's, for Qt's GTK theme.
        for (const char* Name : {"GTK_MODULES", "GTK3_MODULES", "GTK_PATH", "GTK_EXE_PREFIX",
                                 "GTK_IM_MODULE", "GTK_IM_MODULE_FILE", "GDK_PIXBUF_MODULE_FILE",
                                 "GDK_PIXBUF_MODULEDIR", "GIO_EXTRA_MODULES", "GIO_MODULE_DIR"})
            QTest::newRow(Name) << QString(Name) << true;
        // What the program needs to reach its screen and show text, and names that only look
        // alike.
        for (const char* Name :
             {"QT_QPA_PLATFORM", "QT_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
              "QT_SCALE_FACTOR", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR",
              "HOME", "LANG", "QT_PLUGIN_PATHS", "qt_plugin_path", "QT_PLUGIN", ""})
            QTest::newRow(qPrintable(QString("keeps '%1'").arg(Name))) << QString(Name) << false;
    }

    void knowsWhichVariablesLoadCode()
    {
        QFETCH(QString, Name);
        QFETCH(bool, Loads);
        // Each row checks one name, passed on as a std::string.
        QCOMPARE(LoadsCode(Name.toStdString()), Loads);
    }

    // Sets five variables, calls ForgetCodeLoadingVariables once, then requires the three
    // code-loading ones to be unset and the other two to keep their value.
    void forgetsOnlyTheCodeLoadingVariables()
    {
        // Neighbours in the environment, so that removing one cannot make the walk skip the next.
        const QList<QByteArray> Forgotten{"QT_PLUGIN_PATH", "QT_STYLE_OVERRIDE", "GTK_MODULES"};
        const QList<QByteArray> Kept{"QT_QPA_PLATFORM", "PADLOOM_TEST_KEPT"};
        // Every variable gets the same value, so the kept ones can be compared byte for byte
        // afterwards.
        for (const QByteArray& Name : Forgotten + Kept)
            qputenv(Name.constData(), "/tmp/padloom-test");
        ForgetCodeLoadingVariables();
        for (const QByteArray& Name : Forgotten)
            QVERIFY2(!qEnvironmentVariableIsSet(Name.constData()), Name.constData());
        for (const QByteArray& Name : Kept)
            QVERIFY2(qgetenv(Name.constData()) == "/tmp/padloom-test", Name.constData());
    }
};

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestPortAccessDecisions)
#include "test_port_access_decisions.moc"
