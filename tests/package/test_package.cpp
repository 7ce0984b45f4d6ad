#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "CommandRun.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

// The Debian packages as scripts/package builds them, checked the way Debian's own tools check an
// upload (lintian on the .changes, autopkgtest), built once more in another folder to be compared
// bit by bit, then opened up file by file: what a user gets from `apt-get install ./padloom_*.deb`.

namespace
{

// Building the programs from nothing takes a few minutes on an idle two-core machine, and over
// twenty-five on one shared by several builds.
constexpr int PackageTimeoutMs = 2'400'000;

QByteArray ReadAll(const QString& Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The [Desktop Entry] group of a desktop entry file, key by key.
QMap<QString, QString> DesktopEntry(const QString& Path)
{
    QMap<QString, QString> Keys;
    bool InGroup = false;
    for (const QByteArray& Raw : ReadAll(Path).split('\n')) {
        const QString Line = QString::fromUtf8(Raw).trimmed();
        if (Line.startsWith('['))
            InGroup = Line == "[Desktop Entry]";
        else if (InGroup && Line.contains('='))
            Keys.insert(Line.section('=', 0, 0), Line.section('=', 1));
    }
    return Keys;
}

struct TListedFile {
    QString Mode;
    QString Owner;
};

void WriteScript(const QString& Path, const QByteArray& Body)
{
    QFile File(Path);
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write("#!/bin/sh\n" + Body);
    File.close();
    File.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Test shell commands standing in for setcap, which logs its arguments, says an error of its own
// and exits as told, and for dpkg-divert, which names the file a diversion moved the program to.
void WriteFakeTools(const QString& Folder, int SetcapExit, const QString& Diverted)
{
    QDir().mkpath(Folder);
    WriteScript(Folder + "/setcap", "echo \"$*\" >>\"$SETCAP_LOG\"\n"
                                    "[ " +
                                        QByteArray::number(SetcapExit) +
                                        " = 0 ] || echo 'setcap: stand-in error' >&2\n"
                                        "exit " +
                                        QByteArray::number(SetcapExit) + "\n");
    WriteScript(Folder + "/dpkg-divert",
                "[ \"$1\" = --truename ] || exit 2\necho " +
                    (Diverted.isEmpty() ? QByteArray("\"$2\"") : Diverted.toUtf8()) + "\n");
}

// The value of a field of a Debian control file such as a .changes.
QString ControlField(const QString& Path, const QString& Name)
{
    const QRegularExpression Line("^" + Name + ": (.*)$", QRegularExpression::MultilineOption);
    return Line.match(QString::fromUtf8(ReadAll(Path))).captured(1).trimmed();
}

// The GNU build id the linker gave an ELF file, as hex digits.
QString BuildId(const QString& File)
{
    static const QRegularExpression Id(R"(Build ID: ([0-9a-f]+))");
    return Id.match(Run("readelf", {"--notes", File}).Out).captured(1);
}

struct TExpectedFile {
    const char* Row;
    QString Path;
    QString Mode;
};

std::vector<TExpectedFile> ExpectedFiles()
{
    const QString Executable = "-rwxr-xr-x";
    const QString Data = "-rw-r--r--";
    return {
        {"program", "usr/bin/padloom", Executable},
        {"window program", "usr/libexec/padloom/padloom-window", Executable},
        {"virtual pad", "usr/bin/padloom-vpad", Executable},
        {"main entry", "usr/share/applications/padloom.desktop", Data},
        {"virtual pad entry", "usr/share/applications/padloom-vpad.desktop", Data},
        {"icon 16", "usr/share/icons/hicolor/16x16/apps/padloom.png", Data},
        {"icon 32", "usr/share/icons/hicolor/32x32/apps/padloom.png", Data},
        {"icon 64", "usr/share/icons/hicolor/64x64/apps/padloom.png", Data},
        {"icon 128", "usr/share/icons/hicolor/128x128/apps/padloom.png", Data},
        {"icon scalable", "usr/share/icons/hicolor/scalable/apps/padloom.svg", Data},
        {"manual padloom(1)", "usr/share/man/man1/padloom.1.gz", Data},
        {"manual padloom-vpad(1)", "usr/share/man/man1/padloom-vpad.1.gz", Data},
        {"metainfo", "usr/share/metainfo/io.github.padloom.padloom.metainfo.xml", Data},
        {"copyright", "usr/share/doc/padloom/copyright", Data},
        {"changelog", "usr/share/doc/padloom/changelog.Debian.gz", Data},
        {"README.Debian", "usr/share/doc/padloom/README.Debian", Data},
        {"lintian overrides", "usr/share/lintian/overrides/padloom", Data},
    };
}

const QString Program = "/usr/bin/padloom";
const QString WindowProgram = "/usr/libexec/padloom/padloom-window";
const QString VirtualPad = "/usr/bin/padloom-vpad";

// Padloom's windows never run as root: a test run as root starts the program as root through
// sudo would, and it goes back to the user sudo names, here the unprivileged account.
void AsThroughSudo(QProcessEnvironment& Environment)
{
    if (geteuid() != 0)
        return;
    if (const passwd* Nobody = getpwnam("nobody")) {
        Environment.insert("SUDO_UID", QString::number(Nobody->pw_uid));
        Environment.insert("SUDO_GID", QString::number(Nobody->pw_gid));
    }
}

// A manual page's text as one line: words that man hyphenated at a line's end joined again.
QString Unbroken(QString Text)
{
    static const QRegularExpression Hyphenated(QString(QChar(0x2010)) + R"(\n\s*)");
    return Text.remove(Hyphenated).simplified();
}

} // namespace

class TPackageTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir Work;
    QString Version;
    QString Changes;
    QString Deb;
    QString Dbgsym;
    QString Root;
    QMap<QString, TListedFile> Listed;

    QString Field(const QString& Name)
    {
        return Run("dpkg-deb", {"--field", Deb, Name}).Out.trimmed();
    }

    // The package command as a user runs it, its build and its results in folders of the test's.
    static TRun Package(const QString& Name, const QString& OutDir,
                        const QProcessEnvironment& Environment)
    {
        return Run(PADLOOM_SOURCE_DIR "/scripts/package",
                   {"--build-dir", PADLOOM_PACKAGE_BUILD_DIR "/" + Name, "--out", OutDir},
                   Environment, PackageTimeoutMs);
    }

    // The unit tests run in the suite itself; here the packages are built without them, which
    // builds only the installed programs.
    static QProcessEnvironment WithoutTests()
    {
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert("DEB_BUILD_OPTIONS",
                           (Environment.value("DEB_BUILD_OPTIONS") + " nocheck").trimmed());
        return Environment;
    }

    static TRun Git(const QString& Folder, const QStringList& Arguments)
    {
        return Run("git", QStringList{"-C", Folder} + Arguments);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Work.isValid());
        const QString Out = Work.filePath("first");
        const TRun Built = Package("first", Out, WithoutTests());
        QVERIFY2(Built.Code == 0, qPrintable(Built.Out.right(4000) + Built.Err.right(4000)));

        const QStringList ChangesFiles = QDir(Out).entryList({"padloom_*.changes"}, QDir::Files);
        QCOMPARE(ChangesFiles.size(), 1);
        Changes = Out + "/" + ChangesFiles.first();
        Version = ControlField(Changes, "Version");
        const QString Arch = Run("dpkg", {"--print-architecture"}).Out.trimmed();
        Deb = Out + QString("/padloom_%1_%2.deb").arg(Version, Arch);
        Dbgsym = Out + QString("/padloom-dbgsym_%1_%2.deb").arg(Version, Arch);
        QVERIFY2(QFile::exists(Deb), qPrintable(Built.Out.right(2000) + Built.Err.right(2000)));

        Root = Work.filePath("root");
        const TRun Extracted = Run("dpkg-deb", {"--raw-extract", Deb, Root});
        QVERIFY2(Extracted.Code == 0, qPrintable(Extracted.Err));

        // "-rwxr-xr-x root/root 226264 2026-12-16 08:16 ./usr/bin/padloom"
        const TRun Contents = Run("dpkg-deb", {"--contents", Deb});
        QCOMPARE(Contents.Code, 0);
        static const QRegularExpression Entry(R"(^(\S+)\s+(\S+)\s+\d+\s+\S+\s+\S+\s+\./(.*)$)");
        for (const QString& Line : Contents.Out.split('\n', Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch Match = Entry.match(Line);
            QVERIFY2(Match.hasMatch(), qPrintable(Line));
            if (!Match.captured(3).isEmpty() && !Match.captured(3).endsWith('/'))
                Listed.insert(Match.captured(3), {Match.captured(1), Match.captured(2)});
        }
    }

    // The whole upload, source and binaries, with the pedantic and informational tags: none may
    // show, an override that no longer silences anything neither.
    void lintianFindsNoFault()
    {
        const TRun Lint = Run("lintian", {"--pedantic", "--display-info", "--fail-on", "error",
                                          "--tag-display-limit", "0", Changes});
        qInfo().noquote() << "lintian:\n" + Lint.Out;
        QCOMPARE(Lint.Code, 0);
        static const QRegularExpression Tag(R"(^[EWIPX]: padloom)");
        for (const QString& Line : Lint.Out.split('\n'))
            QVERIFY2(!Tag.match(Line).hasMatch(), qPrintable(Line));
    }

    // The upload holds the source package, both binary packages and the record of the build.
    void changesListFiles()
    {
        QStringList Listed = ControlField(Changes, "Binary").split(' ');
        Listed.sort();
        QCOMPARE(Listed, QStringList({"padloom", "padloom-dbgsym"}));
        const TRun Files = Run("dcmd", {Changes});
        QCOMPARE(Files.Code, 0);
        QStringList Kinds;
        for (const QString& File : Files.Out.split('\n', Qt::SkipEmptyParts)) {
            QVERIFY2(QFile::exists(File), qPrintable(File));
            Kinds << File.section('.', -1);
        }
        Kinds.sort();
        QCOMPARE(Kinds, QStringList({"buildinfo", "changes", "deb", "deb", "dsc", "xz", "xz"}));
        // The upstream tarball is the commit's files without the packaging, which comes apart.
        const QString Orig =
            Files.Out.split('\n').filter(QRegularExpression("\\.orig\\.tar\\.xz$")).value(0);
        QVERIFY2(!Orig.isEmpty(), qPrintable(Files.Out));
        QVERIFY(
            !Files.Out.split('\n').filter(QRegularExpression("\\.debian\\.tar\\.xz$")).isEmpty());
        const TRun Upstream = Run("tar", {"-tJf", Orig});
        QCOMPARE(Upstream.Code, 0);
        QVERIFY(Upstream.Out.contains("/CMakeLists.txt\n"));
        QVERIFY2(!Upstream.Out.contains("/debian/"), qPrintable(Orig));

        // The source package unpacks by itself, with the packaging in it.
        const QString Unpacked = Work.filePath("unpacked");
        const QString Dsc = Files.Out.split('\n').filter(QRegularExpression("\\.dsc$")).value(0);
        const TRun Extracted = Run("dpkg-source", {"--no-check", "-x", Dsc, Unpacked});
        QVERIFY2(Extracted.Code == 0, qPrintable(Extracted.Err));
        QVERIFY(QFile::exists(Unpacked + "/debian/rules"));
        QVERIFY(QFile::exists(Unpacked + "/debian/tests/control"));
    }

    // Each program's debugging information is in the dbgsym package, found by its build id.
    void debugSymbols()
    {
        const QString DebugRoot = Work.filePath("dbgsym");
        QCOMPARE(Run("dpkg-deb", {"--extract", Dbgsym, DebugRoot}).Code, 0);
        for (const QString& Program : {Program, VirtualPad}) {
            const QString Id = BuildId(Root + Program);
            QVERIFY2(Id.size() > 2, qPrintable(Program));
            const QString Debug =
                DebugRoot + "/usr/lib/debug/.build-id/" + Id.left(2) + "/" + Id.mid(2) + ".debug";
            QVERIFY2(QFile::exists(Debug), qPrintable(Debug));
            QVERIFY2(
                Run("readelf", {"--section-headers", "--wide", Debug}).Out.contains(".debug_info"),
                qPrintable(Debug));
        }
    }

    void control()
    {
        QCOMPARE(Field("Package"), QString("padloom"));
        QCOMPARE(Field("Architecture"), QString("amd64"));
        // Free software, in Debian's main section.
        QCOMPARE(Field("Section"), QString("utils"));
        // The release's version, or between releases the next release's, then the commit it was
        // built from; a first Debian revision.
        const QString Commit = Git(PADLOOM_SOURCE_DIR, {"rev-parse", "HEAD"}).Out.trimmed();
        if (Version != PADLOOM_PROJECT_VERSION "-1") {
            static const QRegularExpression Snapshot(
                "^" + QRegularExpression::escape(PADLOOM_PROJECT_VERSION) +
                R"(~git\d{8}\.\d{6}\.([0-9a-f]{8})-1$)");
            QCOMPARE(Snapshot.match(Version).captured(1), Commit.left(8));
        }
        QCOMPARE(Field("Version"), Version);
        const QString Depends = Field("Depends");
        // Computed from the binaries: the Qt libraries they link, and setcap for the postinst.
        for (const QString& Needed :
             QStringList{"libc6 (>=", "libqt6core6 (>=", "libqt6widgets6 (>=", "libstdc++6 (>=",
                         "libcap2-bin"})
            QVERIFY2(Depends.contains(Needed), qPrintable(Needed + " missing from " + Depends));
        QVERIFY2(Field("Recommends").split(", ").contains("fonts-wine"),
                 qPrintable(Field("Recommends")));
        // The changes since the last release, under this build's version.
        const TRun Changelog =
            Run("gzip", {"-dc", Root + "/usr/share/doc/padloom/changelog.Debian.gz"});
        QVERIFY2(Changelog.Out.startsWith("padloom (" + Version + ") unstable;"),
                 qPrintable(Changelog.Out));
        QVERIFY2(Changelog.Out.contains("  * Initial release.\n"), qPrintable(Changelog.Out));
    }

    void files_data()
    {
        QTest::addColumn<QString>("Path");
        QTest::addColumn<QString>("Mode");
        for (const TExpectedFile& File : ExpectedFiles())
            QTest::newRow(File.Row) << File.Path << File.Mode;
    }

    void files()
    {
        QFETCH(QString, Path);
        QFETCH(QString, Mode);
        QVERIFY2(Listed.contains(Path), qPrintable(Path + " is not in the package"));
        QCOMPARE(Listed[Path].Mode, Mode);
        QCOMPARE(Listed[Path].Owner, QString("root/root"));
    }

    // Nothing beyond those files: nothing in /etc, nothing in a user's home, nothing to clean.
    void noOtherFiles()
    {
        QSet<QString> Expected;
        for (const TExpectedFile& File : ExpectedFiles())
            Expected.insert(File.Path);
        QStringList Extra;
        for (auto It = Listed.cbegin(); It != Listed.cend(); ++It)
            if (!Expected.contains(It.key()))
                Extra << It.key();
        QVERIFY2(Extra.isEmpty(), qPrintable("unexpected: " + Extra.join(", ")));
    }

    void binaries_data()
    {
        QTest::addColumn<QString>("Path");
        QTest::newRow("padloom") << Program;
        QTest::newRow("padloom-window") << WindowProgram;
        QTest::newRow("padloom-vpad") << VirtualPad;
    }

    // Stripped as Debian wants, with no search path of their own for the loader to follow while
    // the program holds the port right, and bound at start with the tables read-only after.
    void binaries()
    {
        QFETCH(QString, Path);
        const QString File = Root + Path;
        const TRun Sections = Run("readelf", {"--section-headers", "--wide", File});
        QCOMPARE(Sections.Code, 0);
        QVERIFY2(!Sections.Out.contains(".symtab"), "not stripped");
        QVERIFY2(!Sections.Out.contains(".debug_"), "carries debugging sections");
        const TRun Dynamic = Run("readelf", {"--dynamic", File});
        QCOMPARE(Dynamic.Code, 0);
        QVERIFY2(!Dynamic.Out.contains("RPATH") && !Dynamic.Out.contains("RUNPATH"),
                 qPrintable(Dynamic.Out));
        QVERIFY2(Dynamic.Out.contains("BIND_NOW"), "not bound at start");
        QVERIFY2(Run("readelf", {"--program-headers", File}).Out.contains("GNU_RELRO"),
                 "no read-only relocations");
    }

    void desktopEntries_data()
    {
        QTest::addColumn<QString>("File");
        QTest::addColumn<QString>("Name");
        QTest::addColumn<QString>("Exec");
        QTest::newRow("main entry") << "padloom.desktop"
                                    << "Padloom" << Program;
        QTest::newRow("virtual pad entry")
            << "padloom-vpad.desktop"
            << "Padloom (virtual pad)" << VirtualPad + " --window -- " + Program;
    }

    void desktopEntries()
    {
        QFETCH(QString, File);
        QFETCH(QString, Name);
        QFETCH(QString, Exec);
        const QString Path = Root + "/usr/share/applications/" + File;
        const TRun Valid = Run("desktop-file-validate", {Path});
        QVERIFY2(Valid.Code == 0 && Valid.Out.isEmpty(), qPrintable(Valid.Out + Valid.Err));

        const QMap<QString, QString> Entry = DesktopEntry(Path);
        QCOMPARE(Entry.value("Name"), Name);
        QCOMPARE(Entry.value("Exec"), Exec);
        QCOMPARE(Entry.value("Terminal"), QString("false"));
        // Everything the entry starts comes with the package.
        for (const QString& Word : Exec.split(' '))
            if (Word.startsWith('/'))
                QVERIFY2(QFile::exists(Root + Word), qPrintable(Word));
        QVERIFY2(QFile::exists(Root + Entry.value("TryExec")), qPrintable(Entry.value("TryExec")));
        QVERIFY(QFile::exists(Root + "/usr/share/icons/hicolor/32x32/apps/" + Entry.value("Icon") +
                              ".png"));
        QVERIFY2(Entry.value("Categories").split(';').contains("Utility"),
                 qPrintable(Entry.value("Categories")));
        const QStringList Keywords = Entry.value("Keywords").split(';');
        for (const QString& Word :
             QStringList{"gamepad", "joystick", "controller", "parallel port"})
            QVERIFY2(Keywords.contains(Word), qPrintable(Word));
    }

    // The virtual pad's entry, as the menu starts it but with the packaged files: the packaged
    // tool finds the packaged program and reads the pad through it.
    void virtualPadEntryRuns()
    {
        const QString Report = Work.filePath("report.json");
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert("QT_QPA_PLATFORM", "offscreen");
        AsThroughSudo(Environment);
        // Through sudo the launcher becomes the account before it executes the window program,
        // which the account must then reach, as it does in /usr.
        QVERIFY(QFile::setPermissions(
            Work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        QProcess Tool;
        Tool.setProcessEnvironment(Environment);
        Tool.start(Root + VirtualPad, {"--window", "--json", Report, "--", Root + Program});
        QVERIFY(Tool.waitForStarted());
        const auto Field = [&](const char* Name) {
            return QJsonDocument::fromJson(ReadAll(Report)).object().value(Name);
        };
        QTRY_VERIFY_WITH_TIMEOUT(Field("wellFormed").toInt() > 0, 20'000);
        Tool.terminate();
        QVERIFY(Tool.waitForFinished(10'000));
        QCOMPARE(Field("running"), QJsonValue(false));
        QCOMPARE(Field("malformed"), QJsonValue(0));
    }

    void metainfo()
    {
        const QString Folder = Root + "/usr/share/metainfo/";
        const QStringList Files = QDir(Folder).entryList(QDir::Files);
        QCOMPARE(Files.size(), 1);
        const QString Path = Folder + Files.first();
        const TRun Valid = Run("appstreamcli", {"validate", "--no-net", Path});
        QVERIFY2(Valid.Code == 0, qPrintable(Valid.Out + Valid.Err));

        QMap<QString, QString> Text;
        QMap<QString, QString> Attribute;
        QXmlStreamReader Xml(ReadAll(Path));
        while (!Xml.atEnd()) {
            if (Xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString Tag = Xml.name().toString();
            const QXmlStreamAttributes Attributes = Xml.attributes();
            for (const auto& Each : Attributes)
                Attribute.insert(Tag + "@" + Each.name().toString(), Each.value().toString());
            if (Tag != "component" && Tag != "description" && Tag != "releases" &&
                Tag != "keywords" && Tag != "provides" && Tag != "categories" &&
                Tag != "supports" && Tag != "screenshots" && Tag != "screenshot")
                Text.insert(Tag, Xml.readElementText(QXmlStreamReader::IncludeChildElements));
        }
        QVERIFY2(!Xml.hasError(), qPrintable(Xml.errorString()));
        QCOMPARE(Files.first(), Text.value("id") + ".metainfo.xml");
        QCOMPARE(Attribute.value("component@type"), QString("desktop-application"));
        for (const QString& Needed : QStringList{"name", "summary", "metadata_license",
                                                 "project_license", "developer_name"})
            QVERIFY2(!Text.value(Needed).trimmed().isEmpty(), qPrintable(Needed));
        QCOMPARE(Attribute.value("content_rating@type"), QString("oars-1.1"));
        // The release is the one packaged, on the day of its commit.
        QCOMPARE(Attribute.value("release@version"), Version.section('-', 0, 0));
        QCOMPARE(Text.value("project_license"), QString("MIT"));
        QProcessEnvironment Utc = QProcessEnvironment::systemEnvironment();
        Utc.insert("TZ", "UTC");
        const QString Day = Run("git",
                                {"-C", PADLOOM_SOURCE_DIR, "log", "-1",
                                 "--date=format-local:%Y-%m-%d", "--format=%cd"},
                                Utc)
                                .Out.trimmed();
        QCOMPARE(Attribute.value("release@date"), Day);
        QCOMPARE(Attribute.value("screenshot@type"), QString("default"));
        QVERIFY2(Text.value("image").startsWith("https://"), qPrintable(Text.value("image")));
        QVERIFY(QFile::exists(Root + "/usr/share/applications/" + Text.value("launchable")));
    }

    void manPages_data()
    {
        QTest::addColumn<QString>("Page");
        QTest::addColumn<QStringList>("Mentions");
        QTest::newRow("padloom(1)")
            << "padloom"
            << QStringList{"its windows never run as root: start it as your own user, or through "
                           "sudo, doas or pkexec",
                           "exit status 1", "SUDO_UID, SUDO_GID", "DOAS_USER", "PKEXEC_UID"};
        QTest::newRow("padloom-vpad(1)") << "padloom-vpad" << QStringList{"--help-all"};
    }

    void manPages()
    {
        QFETCH(QString, Page);
        const QString Path = Root + "/usr/share/man/man1/" + Page + ".1.gz";
        // gzip -9n: no file name (flag bit 3) and no time stamp, best compression (XFL 2).
        const QByteArray Head = ReadAll(Path).left(10);
        QCOMPARE(Head.size(), 10);
        QCOMPARE(Head.left(3), QByteArray("\x1f\x8b\x08", 3));
        QCOMPARE(Head[3] & 0x08, 0);
        QCOMPARE(Head.mid(4, 4), QByteArray(4, '\0'));
        QCOMPARE(int(Head[8]), 2);

        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert("LC_ALL", "C.UTF-8");
        Environment.insert("MANWIDTH", "80");
        const TRun Man = Run("man", {"--warnings", "--local-file", Path}, Environment);
        QCOMPARE(Man.Code, 0);
        QVERIFY2(Man.Err.isEmpty(), qPrintable(Man.Err));
        static const QRegularExpression Overstrike(".\x08");
        const QString Text = QString(Man.Out).remove(Overstrike);
        QVERIFY2(Text.contains("Padloom " PADLOOM_PROJECT_VERSION), "no version in the header");
        for (const QString& Section :
             QStringList{"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "PORT ACCESS",
                         "TROUBLESHOOTING", "SEE ALSO"})
            QVERIFY2(Text.contains(QRegularExpression("^" + Section + "$",
                                                      QRegularExpression::MultilineOption)),
                     qPrintable(Section));
        QFETCH(QStringList, Mentions);
        const QString Flat = Unbroken(Text);
        for (const QString& Words : Mentions)
            QVERIFY2(Flat.contains(Words), qPrintable(Words));
    }

    // Each option the virtual pad's --help lists is in its manual page, and where the page
    // describes --json it says what --help says.
    void virtualPadPageMatchesItsHelp()
    {
        const TRun Help = Run(Root + VirtualPad, {"--help"});
        QCOMPARE(Help.Code, 0);
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert("LC_ALL", "C.UTF-8");
        Environment.insert("MANWIDTH", "200");
        static const QRegularExpression Overstrike(".\x08");
        const QString Page =
            Unbroken(Run("man", {"--local-file", Root + "/usr/share/man/man1/padloom-vpad.1.gz"},
                         Environment)
                         .Out.remove(Overstrike));
        static const QRegularExpression Option(R"((?:^|\s|, )(--?[a-z?][a-z-]*))");
        const QString Options = Help.Out.section("Options:", 1).section("Arguments:", 0, 0);
        for (auto Each = Option.globalMatch(Options); Each.hasNext();) {
            const QString Name = Each.next().captured(1);
            QVERIFY2(Page.contains(Name), qPrintable(Name));
        }
        static const QRegularExpression Json(R"(--json <path>\s+(.*?)(?=\n\s*--|\n\s*-[a-z]|$))",
                                             QRegularExpression::DotMatchesEverythingOption);
        const QString Said = Json.match(Help.Out).captured(1).simplified();
        QVERIFY2(Said.startsWith("Write the protocol report"), qPrintable(Help.Out));
        QVERIFY2(Page.contains(Said), qPrintable(Said));
    }

    void copyright()
    {
        const QString Text = ReadAll(Root + "/usr/share/doc/padloom/copyright");
        QVERIFY(Text.startsWith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
        for (const QString& Field : QStringList{
                 "\nFiles: *\n", "\nCopyright: ", "\nLicense: Expat\n", "\nLicense: Expat\n "})
            QVERIFY2(Text.contains(Field), qPrintable(Field));
        // The licence's terms are those of the file beside the sources.
        QString Licence = ReadAll(PADLOOM_SOURCE_DIR "/LICENSE");
        const QString Terms = Licence.mid(Licence.indexOf("Permission is hereby granted"));
        QVERIFY(!Terms.isEmpty());
        QString Stanza = Text.mid(Text.lastIndexOf("\nLicense: Expat\n") + 16);
        Stanza.replace("\n .\n", "\n\n").replace("\n ", "\n");
        QCOMPARE(Stanza.simplified(), Terms.simplified());
    }

    // The only maintainer script is the postinst: nothing runs on removal, so removing or purging
    // the package takes away its own files and nothing of the user's.
    void maintainerScripts()
    {
        QStringList Scripts = QDir(Root + "/DEBIAN").entryList(QDir::Files);
        Scripts.sort();
        QCOMPARE(Scripts, QStringList({"control", "md5sums", "postinst"}));
        const TRun Syntax = Run("sh", {"-n", Root + "/DEBIAN/postinst"});
        QVERIFY2(Syntax.Code == 0, qPrintable(Syntax.Err));
    }

    void postinst_data()
    {
        QTest::addColumn<QString>("Action");
        QTest::addColumn<int>("SetcapExit");
        QTest::addColumn<QString>("Diverted");
        QTest::addColumn<int>("Exit");
        QTest::addColumn<QString>("SetcapCall");
        QTest::addColumn<QStringList>("Told");
        const QString Grant = "cap_sys_rawio+ep " + Program;
        const QString Moved = "/usr/bin/padloom.distrib";
        QTest::newRow("configure, capability kept")
            << "configure" << 0 << QString() << 0 << Grant << QStringList();
        QTest::newRow("configure, file system refuses")
            << "configure" << 1 << QString() << 0 << Grant
            << QStringList{"setcap: stand-in error", "dpkg-reconfigure padloom",
                           "padloom-vpad --window -- " + Program};
        QTest::newRow("configure, program diverted")
            << "configure" << 0 << Moved << 0 << "cap_sys_rawio+ep " + Moved << QStringList();
        QTest::newRow("abort-upgrade leaves the file")
            << "abort-upgrade" << 0 << QString() << 0 << QString() << QStringList();
        QTest::newRow("unknown action fails")
            << "reconfigure-all" << 0 << QString() << 1 << QString()
            << QStringList{"unknown argument 'reconfigure-all'"};
    }

    // Run as dpkg runs it, with setcap and dpkg-divert replaced by stand-ins.
    void postinst()
    {
        QFETCH(QString, Action);
        QFETCH(int, SetcapExit);
        QFETCH(QString, Diverted);
        QFETCH(int, Exit);
        QFETCH(QString, SetcapCall);
        QFETCH(QStringList, Told);
        const QString Bin = Work.filePath(QString("fake-%1").arg(QTest::currentDataTag()));
        WriteFakeTools(Bin, SetcapExit, Diverted);
        const QString Log = Bin + "/setcap.log";
        QProcessEnvironment Environment;
        Environment.insert("PATH", Bin + ":/usr/sbin:/usr/bin:/sbin:/bin");
        Environment.insert("SETCAP_LOG", Log);
        const TRun Script = Run(Root + "/DEBIAN/postinst", {Action, "1.0"}, Environment);
        QVERIFY2(Script.Code == Exit, qPrintable(Script.Err));
        QCOMPARE(QString::fromUtf8(ReadAll(Log)).trimmed(), SetcapCall);
        for (const QString& Line : Told)
            QVERIFY2(Script.Err.contains(Line), qPrintable(Script.Err));
    }

    // Built again from the same commit in another folder, later: the same source and binary
    // packages, bit for bit.
    void sameInAnotherFolder()
    {
        const QString Out = Work.filePath("second");
        const TRun Built = Package("second-in-another-folder", Out, WithoutTests());
        QVERIFY2(Built.Code == 0, qPrintable(Built.Out.right(4000) + Built.Err.right(4000)));
        const QStringList First =
            QDir(QFileInfo(Changes).path()).entryList({"*.deb", "*.dsc", "*.tar.xz"}, QDir::Files);
        QCOMPARE(QDir(Out).entryList({"*.deb", "*.dsc", "*.tar.xz"}, QDir::Files), First);
        for (const QString& File : First)
            QVERIFY2(ReadAll(QFileInfo(Changes).path() + "/" + File) == ReadAll(Out + "/" + File),
                     qPrintable(File + " differs"));
    }

    // The package's own tests of itself once installed, on this machine, where it may install.
    void autopkgtestPasses()
    {
        if (getuid() != 0)
            QSKIP("autopkgtest installs the package on this machine, which takes root");
        const bool WasInstalled = Run("dpkg-query", {"--show", "--showformat=${Status}", "padloom"})
                                      .Out.contains("ok installed");
        const TRun Tests = Run("autopkgtest", {Changes, "--", "null"},
                               QProcessEnvironment::systemEnvironment(), PackageTimeoutMs);
        qInfo().noquote() << "autopkgtest:\n" + Tests.Out.right(3000);
        if (!WasInstalled)
            Run("dpkg", {"--purge", "padloom"});
        QVERIFY2(Tests.Code == 0, qPrintable(Tests.Err.right(4000)));
    }
};

QTEST_GUILESS_MAIN(TPackageTest)
#include "test_package.moc"
