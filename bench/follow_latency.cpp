// SPDX-License-Identifier: MIT
// How soon the map follows the active window: the program's own follower, against a
// real window manager (openbox) on a private Xvfb, from the request that activates a
// window to the new profile in force (the window manager's share included); and how
// many times it wakes while the focus stays. Figures, never pass/fail.
#include "Statistics.h"
#include "app/MappingControl.h"
#include "app/ProfileFollower.h"
#include "app/X11ActiveWindow.h"
#include "pad/ButtonMapper.h"
#include "pad/Keyboard.h"
#include "support/XvfbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// Returns 0 when the server gives no reply; the reply is allocated by xcb and must be freed by the
// caller.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : 0;
    std::free(reply);
    return a;
}

// WM_CLASS holds instance and class as two NUL-terminated strings, both set to name here, so
// "game-one" matches the "match" list of one.json; the flush puts the map request before the
// window manager at once.
xcb_window_t makeWindow(xcb_connection_t* c, const xcb_screen_t* screen, const QByteArray& name)
{
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const QByteArray value = name + '\0' + name + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(value.size()), value.constData());
    xcb_map_window(c, window);
    xcb_flush(c);
    return window;
}

// An EWMH _NET_ACTIVE_WINDOW request sent to the root, where the window manager listens through
// the substructure masks; data32[0] = 2 is the source indication for a pager, which window
// managers usually obey without focus-stealing checks.
void activate(xcb_connection_t* c, xcb_window_t root, xcb_atom_t active, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = active;
    message.data.data32[0] = 2;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

// Sums both "voluntary_ctxt_switches" and "nonvoluntary_ctxt_switches" of every thread of this
// process, since both lines contain the key; a thread that ends between listing and opening is
// skipped.
long long contextSwitches()
{
    long long total = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.contains("ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return total;
}

// Runs the event loop until the follower says the profile changed, or 5 s pass.
bool waitForSwitch(ProfileFollower& follower)
{
    QEventLoop loop;
    QObject::connect(&follower, &ProfileFollower::profileInForceChanged, &loop, &QEventLoop::quit);
    // The timer is a child of the loop, so it cannot fire into a finished wait; exit(1) makes exec
    // return non-zero and the call return false.
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    XvfbServer server;
    std::string why;
    if (!server.start(why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    QTemporaryDir config;
    const QString profiles = config.filePath(QStringLiteral("kestrafin/profiles"));
    QDir().mkpath(profiles);
    // one.json maps A to "z" and two.json maps A to "x", so each switch loads a mapping that
    // differs from the one in force.
    for (const char* name : {"one", "two"}) {
        QFile file(profiles + QStringLiteral("/%1.json").arg(QLatin1String(name)));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QStringLiteral(R"({"match": ["game-%1"], "buttons": {"A": "%2"}})")
                       .arg(QLatin1String(name), QLatin1String(name[0] == 'o' ? "z" : "x"))
                       .toUtf8());
    }
    // Both variables are set before the application and follower exist, so profiles are found in
    // the temporary folder and the follower watches the private server.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
    QCoreApplication application(argc, argv);
    QTemporaryDir openboxConfig;
    QFile rc(openboxConfig.filePath(QStringLiteral("rc.xml")));
    if (!rc.open(QIODevice::WriteOnly))
        return 1;
    // New windows take focus and the pointer never moves it, so the focus changes only through the
    // activation requests below.
    rc.write("<?xml version=\"1.0\"?><openbox_config xmlns=\"http://openbox.org/3.4/rc\"><focus>"
             "<focusNew>yes</focusNew><followMouse>no</followMouse></focus></openbox_config>");
    rc.close();
    QProcess openbox;
    openbox.start(QStringLiteral("openbox"), {"--sm-disable", "--config-file", rc.fileName()});
    // A missing openbox skips the bench with success rather than failing it.
    if (!openbox.waitForStarted()) {
        std::fprintf(stderr, "follow_latency: openbox cannot run: skipped\n");
        return 0;
    }

    // No key sink is needed: only profile switches are measured, and no pad sample is handled.
    Keyboard keyboard(nullptr);
    ButtonMapper mapper(keyboard);
    MappingControl control(mapper);
    ProfileFollower follower(control, mapper.mapping(),
                             QByteArray::fromStdString(server.display()));
    follower.setFollowing(true);

    xcb_connection_t* c = xcb_connect(server.display().c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    const xcb_window_t windows[] = {makeWindow(c, screen, "game-one"),
                                    makeWindow(c, screen, "game-two")};
    // The window manager takes the windows first (asked again until it has them); the
    // first switch is not timed.
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout,
                     [&] { activate(c, screen->root, active, windows[0]); });
    // Repeated every 50 ms because the first request can arrive before openbox manages the window
    // and be dropped.
    ask.start(50);
    const bool started = waitForSwitch(follower);
    ask.stop();
    if (!started) {
        std::fprintf(stderr, "follow_latency: no switch seen\n");
        return 1;
    }
    std::vector<double> microseconds;
    int lost = 0;
    // windows[0] is in force after the warm-up, so starting at i=1 makes every request a real
    // change: i=1 activates game-two, i=2 game-one, and so on.
    for (int i = 1; i <= 200; ++i) {
        QElapsedTimer t;
        t.start();
        activate(c, screen->root, active, windows[i % 2]);
        if (waitForSwitch(follower))
            microseconds.push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
        else
            ++lost;
    }
    // Timeouts are counted as lost instead of entering the series, so a 5 s wait does not set the
    // maximum.
    const Percentiles p = percentiles(microseconds, lost);
    std::printf("active window -> new map in force (openbox, Xvfb, %zu switches): p50 %.0f us, "
                "p99 %.0f us, max %.0f us, lost %d\n",
                microseconds.size(), p.p50, p.p99, p.max, p.lost);

    // One timer of the bench's own ends the wait: it is the one wake-up expected.
    const long long before = contextSwitches();
    QEventLoop idle;
    QTimer::singleShot(3000, &idle, &QEventLoop::quit);
    idle.exec();
    std::printf("wake-ups in 3 s while the focus stays, the bench's own timer excluded: %lld\n",
                contextSwitches() - before - 1);
    // Closing the connection before openbox ends lets the test windows go with the client that
    // made them.
    xcb_disconnect(c);
    openbox.terminate();
    openbox.waitForFinished();
    return 0;
}
