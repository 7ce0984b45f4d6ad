// The plain decisions of the start-up sequence: which ids the launchers' variables hold and whom
// the program becomes.

#include "Identity.h"

#include <QTest>

#include <cstdlib>
#include <cstring>

// Registered so that the enum can be a column of the data table.
Q_DECLARE_METATYPE(TIdentityChoice::TKind)

namespace
{

// A null QByteArray stands for an unset variable, an empty one for a variable set to "".
const char* Value(const QByteArray& Text)
{
    // Gives nullptr for a null QByteArray, so the code under test sees an unset variable and not
    // an empty string.
    return Text.isNull() ? nullptr : Text.constData();
}

// The accounts of a made-up system: root, alice (1000:1000) and b.ob-2 (1002:100).
std::optional<TAccount> Accounts(const char* Name, uid_t Uid)
{
    // One account of the made-up system, keyed by its name.
    struct TEntry {
        const char* Name;
        TAccount Account;
    };
    static const TEntry Entries[] = {
        {"root", {0, 0}}, {"alice", {1000, 1000}}, {"b.ob-2", {1002, 100}}};
    // A non-null Name is looked up by name and Uid is ignored; a null Name is looked up by Uid.
    // Example: PKEXEC_UID "1002" has no name, so the uid finds b.ob-2 and its group 100. DOAS_USER
    // "alice" finds 1000:1000 by name.
    for (const TEntry& Entry : Entries)
        if (Name ? std::strcmp(Name, Entry.Name) == 0 : Uid == Entry.Account.Uid)
            return Entry.Account;
    // An unknown name or uid, such as "mallory" or 4242, yields no account.
    return std::nullopt;
}

} // namespace

class TestPortAccessDecisions : public QObject
{
    Q_OBJECT

private slots:
    // Only plain decimal digits are accepted: no sign, space, newline, base prefix or leading
    // zero. Values that overflow 32 or 64 bits are refused instead of wrapped.
    void parsesOnlyPlainIds_data()
    {
        QTest::addColumn<QByteArray>("Text");
        QTest::addColumn<bool>("IsId");
        QTest::addColumn<uint>("Id");

        QTest::newRow("zero") << QByteArray("0") << true << 0u;
        QTest::newRow("nobody") << QByteArray("65534") << true << 65534u;
        // 4294967294 is 2^32 - 2, the largest value that is taken as an id.
        QTest::newRow("largest id") << QByteArray("4294967294") << true << 4294967294u;
        // 4294967295 is uid_t(-1), which setresuid and its kin read as leave unchanged, so it can
        // never name an account.
        QTest::newRow("the no-id value") << QByteArray("4294967295") << false << 0u;
        QTest::newRow("beyond 32 bits") << QByteArray("4294967296") << false << 0u;
        // 2^64 + 1 would wrap to 1 in a 64-bit parse; it must be refused as too large.
        QTest::newRow("beyond 64 bits") << QByteArray("18446744073709551617") << false << 0u;
        QTest::newRow("empty") << QByteArray("") << false << 0u;
        QTest::newRow("unset") << QByteArray() << false << 0u;
        QTest::newRow("minus") << QByteArray("-1") << false << 0u;
        QTest::newRow("plus") << QByteArray("+1000") << false << 0u;
        QTest::newRow("leading space") << QByteArray(" 1000") << false << 0u;
        QTest::newRow("trailing newline") << QByteArray("1000\n") << false << 0u;
        // "0" is accepted but "01000" is not: a zero may only stand alone.
        QTest::newRow("leading zero") << QByteArray("01000") << false << 0u;
        QTest::newRow("hexadecimal") << QByteArray("0x3e8") << false << 0u;
        QTest::newRow("trailing letters") << QByteArray("1000abc") << false << 0u;
    }

    void parsesOnlyPlainIds()
    {
        QFETCH(QByteArray, Text);
        QFETCH(bool, IsId);
        QFETCH(uint, Id);
        // The "unset" row reaches ParseId as nullptr, the "empty" row as "".
        const auto Parsed = ParseId(Value(Text));
        QCOMPARE(Parsed.has_value(), IsId);
        if (IsId)
            QCOMPARE(*Parsed, Id);
    }

    void choosesWhomToBecome_data()
    {
        QTest::addColumn<uint>("RealUid");
        QTest::addColumn<QByteArrayList>("Launcher"); // SUDO_UID, SUDO_GID, DOAS_USER, PKEXEC_UID
        QTest::addColumn<TIdentityChoice::TKind>("Kind");
        QTest::addColumn<uint>("Uid");
        QTest::addColumn<uint>("Gid");
        QTest::addColumn<QString>("Refusal");

        // A null QByteArray, which Value turns into nullptr, so the variable counts as unset.
        const QByteArray U; // unset
        const auto Keep = TIdentityChoice::ikKeep;
        const auto Switch = TIdentityChoice::ikSwitch;
        const auto Refuse = TIdentityChoice::ikRefuse;
        const QString AsRoot = "its windows never run as root: start it as your own user, or "
                               "through sudo, doas or pkexec";
        // clang-format off
        QTest::newRow("user") << 1000u << QByteArrayList{U, U, U, U} << Keep << 0u << 0u << "";
        // A real uid other than 0 keeps its identity whatever the launcher variables say; they
        // only count when the program runs as root.
        QTest::newRow("user with launcher variables of their own") << 1000u << QByteArrayList{"0", "0", "root", "0"} << Keep << 0u << 0u << "";
        QTest::newRow("root") << 0u << QByteArrayList{U, U, U, U} << Refuse << 0u << 0u << AsRoot;
        // Through sudo the group comes from SUDO_GID as given, 1001, and not from the account
        // table, where alice has group 1000.
        QTest::newRow("root through sudo") << 0u << QByteArrayList{"1000", "1001", U, U} << Switch << 1000u << 1001u << "";
        // A group id of 0 is taken; only a user id of 0 is refused as root.
        QTest::newRow("root through sudo, user in group root") << 0u << QByteArrayList{"1000", "0", U, U} << Switch << 1000u << 0u << "";
        QTest::newRow("root who ran sudo as root") << 0u << QByteArrayList{"0", "0", U, U} << Refuse << 0u << 0u << AsRoot;
        QTest::newRow("user id without group id") << 0u << QByteArrayList{"1000", U, U, U} << Refuse << 0u << 0u << "SUDO_UID and SUDO_GID must be set together";
        QTest::newRow("group id without user id") << 0u << QByteArrayList{U, "1000", U, U} << Refuse << 0u << 0u << "SUDO_UID and SUDO_GID must be set together";
        // An empty SUDO_UID is set but holds no id, which differs from the unset case two rows
        // above.
        QTest::newRow("user id that is none") << 0u << QByteArrayList{"", "1000", U, U} << Refuse << 0u << 0u << "SUDO_UID is not a user id";
        QTest::newRow("group id that is none") << 0u << QByteArrayList{"1000", "staff", U, U} << Refuse << 0u << 0u << "SUDO_GID is not a group id";
        // DOAS_USER gives a name, so both uid and gid come from the account found under it.
        QTest::newRow("root through doas") << 0u << QByteArrayList{U, U, "alice", U} << Switch << 1000u << 1000u << "";
        QTest::newRow("root through doas, a name with dot and dash") << 0u << QByteArrayList{U, U, "b.ob-2", U} << Switch << 1002u << 100u << "";
        QTest::newRow("doas by root") << 0u << QByteArrayList{U, U, "root", U} << Refuse << 0u << 0u << AsRoot;
        QTest::newRow("doas user unknown") << 0u << QByteArrayList{U, U, "mallory", U} << Refuse << 0u << 0u << "DOAS_USER names no user account";
        QTest::newRow("doas user with a slash") << 0u << QByteArrayList{U, U, "../alice", U} << Refuse << 0u << 0u << "DOAS_USER is not a user name";
        QTest::newRow("doas user with a newline") << 0u << QByteArrayList{U, U, "alice\n", U} << Refuse << 0u << 0u << "DOAS_USER is not a user name";
        QTest::newRow("doas user as an option") << 0u << QByteArrayList{U, U, "-alice", U} << Refuse << 0u << 0u << "DOAS_USER is not a user name";
        // Digits are refused as a DOAS_USER name rather than read as an id.
        QTest::newRow("doas user as a number") << 0u << QByteArrayList{U, U, "1000", U} << Refuse << 0u << 0u << "DOAS_USER is not a user name";
        // A name of 33 letters is refused by its length alone.
        QTest::newRow("doas user of 33 letters") << 0u << QByteArrayList{U, U, QByteArray(33, 'a'), U} << Refuse << 0u << 0u << "DOAS_USER is not a user name";
        QTest::newRow("doas user empty") << 0u << QByteArrayList{U, U, "", U} << Refuse << 0u << 0u << "DOAS_USER is not a user name";
        // PKEXEC_UID gives only a uid; the gid, 100, is taken from the account that uid finds.
        QTest::newRow("root through pkexec") << 0u << QByteArrayList{U, U, U, "1002"} << Switch << 1002u << 100u << "";
        QTest::newRow("pkexec by root") << 0u << QByteArrayList{U, U, U, "0"} << Refuse << 0u << 0u << AsRoot;
        QTest::newRow("pkexec user unknown") << 0u << QByteArrayList{U, U, U, "4242"} << Refuse << 0u << 0u << "PKEXEC_UID names no user account";
        QTest::newRow("pkexec id with a sign") << 0u << QByteArrayList{U, U, U, "+1000"} << Refuse << 0u << 0u << "PKEXEC_UID is not a user id";
        // Two launchers at once are refused even when they name the same user.
        QTest::newRow("sudo and pkexec at once") << 0u << QByteArrayList{"1000", "1000", U, "1000"} << Refuse << 0u << 0u << "more than one of SUDO_UID, DOAS_USER and PKEXEC_UID is set";
        QTest::newRow("doas and pkexec at once") << 0u << QByteArrayList{U, U, "alice", "1000"} << Refuse << 0u << 0u << "more than one of SUDO_UID, DOAS_USER and PKEXEC_UID is set";
        // clang-format on
    }

    void choosesWhomToBecome()
    {
        QFETCH(uint, RealUid);
        QFETCH(QByteArrayList, Launcher);
        QFETCH(TIdentityChoice::TKind, Kind);
        QFETCH(uint, Uid);
        QFETCH(uint, Gid);
        QFETCH(QString, Refusal);
        // The four columns fill the variables in the order the column's comment lists them, each
        // unset one passed as nullptr.
        const TLauncherVariables Variables{Value(Launcher[0]), Value(Launcher[1]),
                                           Value(Launcher[2]), Value(Launcher[3])};
        // Accounts stands in for the account database, so the outcome depends on nothing in the
        // machine's own users.
        const TIdentityChoice Choice = ChooseIdentity(RealUid, Variables, Accounts);
        QCOMPARE(Choice.Kind, Kind);
        // Keep and Switch rows carry an empty refusal, so this also checks that no refusal text
        // comes with them.
        QCOMPARE(QString::fromStdString(Choice.Refusal), Refusal);
        // Uid and Gid are checked only for a switch; the other rows give 0 only to fill the
        // columns.
        if (Kind == TIdentityChoice::ikSwitch) {
            QCOMPARE(Choice.Uid, Uid);
            QCOMPARE(Choice.Gid, Gid);
        }
    }
};

// No QApplication is needed: these are plain calls with no event loop.
QTEST_APPLESS_MAIN(TestPortAccessDecisions)
#include "test_port_access_decisions.moc"
