// SPDX-License-Identifier: MIT
// Which displays Qt can reach, tried before Qt would abort on one it cannot.
#include "app/DisplayCheck.h"
#include "base/UniqueFd.h"
#include "support/StrictWarnings.h"
#include "support/XvfbServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

// A listening socket where a compositor's would be: what libwayland-client connects to.
UniqueFd listenAt(const QString& path)
{
    // SOCK_CLOEXEC keeps the descriptor from leaking into child processes; an invalid UniqueFd
    // comes back on any failure.
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    // The path must be shorter than sun_path; the zero-filled address then supplies the
    // terminating byte after the copy.
    if (!socket || bytes.size() >= qsizetype(sizeof address.sun_path))
        return UniqueFd(-1);
    std::copy(bytes.begin(), bytes.end(), address.sun_path);
    // Backlog 4; a bind or listen failure also yields an invalid descriptor.
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 4) != 0)
        return UniqueFd(-1);
    return socket;
}

// A null QString unsets the variable, while an empty but non-null one would set it empty.
void setOrUnset(const char* name, const QString& value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toLocal8Bit());
}

} // namespace

// runtime_ stands in for XDG_RUNTIME_DIR and holds the Wayland sockets, compositor_ keeps the live
// one listening for the whole run, and xvfb_ is a real X server that answers.
class DisplayCheckTest : public QObject
{
    Q_OBJECT

    QTemporaryDir runtime_;
    UniqueFd compositor_{-1};
    XvfbServer xvfb_;

    // "live" and "dead" stand for a display that answers and one nobody serves.
    QString resolve(const QString& value) const
    {
        // Any other value, such as a bare socket name, is used as it stands.
        if (value == QLatin1String("X live"))
            return QString::fromStdString(xvfb_.display());
        if (value == QLatin1String("X dead"))
            return QStringLiteral(":%1").arg(unusedDisplayNumber());
        if (value == QLatin1String("live path"))
            return runtime_.filePath(QStringLiteral("wayland-live"));
        return value;
    }

    // The same search as the command-line test: the first number from 90 with no X socket file.
    static int unusedDisplayNumber()
    {
        int n = 90;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            ++n;
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(runtime_.isValid());
        compositor_ = listenAt(runtime_.filePath(QStringLiteral("wayland-live")));
        QVERIFY(compositor_.valid());
        // A socket file nobody listens on any more, as a compositor that crashed leaves.
        QVERIFY(listenAt(runtime_.filePath(QStringLiteral("wayland-dead"))).valid());
        std::string error;
        // The run stops here, reporting the error, if Xvfb cannot start.
        QVERIFY2(xvfb_.start(error), error.c_str());
    }

    void init() { failOnUnexpectedWarnings(); }

    // Clears what each row sets, so no row sees the last row's environment.
    void cleanup()
    {
        for (const char* name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY", "QT_QPA_PLATFORM"})
            qunsetenv(name);
    }

    void unreachableDisplay_data()
    {
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; null: unset
        QTest::addColumn<QString>("wayland");  // WAYLAND_DISPLAY
        QTest::addColumn<QString>("display");  // DISPLAY
        // An empty why means unreachableDisplay returns an empty string and Qt is left to start.
        QTest::addColumn<QString>("why");      // a pattern; empty: Qt is left to start

        // A null string, so setOrUnset unsets the variable.
        const QString none;
        const QString session = QStringLiteral("; start it from a desktop session$");
        // A bare name is looked up in XDG_RUNTIME_DIR, which the test points at runtime_.
        QTest::newRow("Wayland session") << none << "wayland-live" << none << "";
        QTest::newRow("Wayland display by its path") << none << "live path" << none << "";
        QTest::newRow("Wayland and X11 both there") << none << "wayland-live"
                                                    << "X live"
                                                    << "";
        QTest::newRow("dead compositor, X11 takes over") << none << "wayland-dead"
                                                         << "X live"
                                                         << "";
        QTest::newRow("dead compositor, no X display")
            << none << "wayland-dead" << none
            << "^cannot reach Wayland display \"wayland-dead\", and no X display \\(DISPLAY is "
               "not set\\)" +
                   session;
        QTest::newRow("no socket, dead X display")
            << none << "wayland-gone"
            << "X dead"
            << "^cannot reach Wayland display \"wayland-gone\", and cannot open X display "
               "\":\\d+\"" +
                   session;
        // With WAYLAND_DISPLAY unset the default name wayland-0 is tried and reported, and the
        // live X display is not used as a fallback.
        QTest::newRow("Wayland asked for, no compositor")
            << "wayland" << none << "X live"
            << "^cannot reach Wayland display \"wayland-0\"" + session;
        // Options after the colon do not affect which platform is checked.
        QTest::newRow("Wayland asked for, with its options") << "wayland:nohighdpi"
                                                             << "wayland-live" << none << "";
        // Each platform in the ';' list is tried in turn, and the message reports both failures.
        QTest::newRow("Wayland, else X11, neither there")
            << "wayland;xcb"
            << "wayland-dead"
            << "X dead"
            << "^cannot reach Wayland display \"wayland-dead\", and cannot open X display";
        // With xcb forced, a live compositor does not help.
        QTest::newRow("X11 asked for in a Wayland session")
            << "xcb"
            << "wayland-live" << none << "^no X display \\(DISPLAY is not set\\)" + session;
        QTest::newRow("no display at all")
            << none << none << none << "^no X display \\(DISPLAY is not set\\)" + session;
        // offscreen needs no display, so even a dead compositor is no reason to stop.
        QTest::newRow("a platform without a display") << "offscreen"
                                                      << "wayland-dead" << none << "";
    }

    void unreachableDisplay()
    {
        QFETCH(QString, platform);
        QFETCH(QString, wayland);
        QFETCH(QString, display);
        QFETCH(QString, why);

        // Set for every row so bare Wayland names resolve inside runtime_.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        setOrUnset("QT_QPA_PLATFORM", platform);
        setOrUnset("WAYLAND_DISPLAY", resolve(wayland));
        setOrUnset("DISPLAY", resolve(display));
        // :: calls the free function rather than this slot of the same name; default options mean
        // no --platform or --display, so only the environment decides.
        const QString seen = ::unreachableDisplay(CommandLineOptions{});
        if (why.isEmpty())
            QCOMPARE(seen, QString());
        else
            QVERIFY2(QRegularExpression(why).match(seen).hasMatch(), qPrintable(seen));
    }

    // What Qt would have ended with an abort and five lines: the program's one line.
    void theBinaryExitsWithOneLine()
    {
        // A dead compositor and no DISPLAY: the binary must print one line to stderr, nothing to
        // stdout, and exit 1 normally.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-dead"));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(KESTRAFIN_BINARY), QStringList{});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()),
                 QStringLiteral("kestrafin: cannot reach Wayland display \"wayland-dead\", and no "
                                "X display (DISPLAY is not set); start it from a desktop "
                                "session\n"));
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
    }
};

// The test process itself runs without a GUI application, so it needs no display of its own.
QTEST_GUILESS_MAIN(DisplayCheckTest)
#include "tst_DisplayCheck.moc"
