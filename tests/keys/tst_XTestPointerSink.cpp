// SPDX-License-Identifier: MIT
#include "keys/XTestKeySink.h"
#include "keys/XTestPointerSink.h"
#include "support/XvfbServer.h"

#include <QtTest>
#include <X11/Xlib.h>
#include <memory>

namespace {

// A client of its own that reads the pointer back and records the button events of a
// window that covers the screen.
struct Watcher
{
    // The window is InputOnly and spans the whole default screen from 0,0, so a button press at
    // any pointer position lands on it and is selected by the event mask. The result of
    // XOpenDisplay is used as it is.
    explicit Watcher(const std::string& name) : display(XOpenDisplay(name.c_str()))
    {
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        // override_redirect asks any window manager to leave the window alone, so it keeps its
        // place and full-screen size.
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask;
        window =
            XCreateWindow(display, RootWindow(display, screen), 0, 0,
                          static_cast<unsigned>(DisplayWidth(display, screen)),
                          static_cast<unsigned>(DisplayHeight(display, screen)), 0, CopyFromParent,
                          InputOnly, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        // XMapRaised puts the window above every other window so it gets the clicks, and XSync
        // waits until the server has handled the map before a test starts sending events.
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~Watcher() { XCloseDisplay(display); }

    void placePointer(int x, int y)
    {
        // With source None and the root as destination, XWarpPointer moves the pointer to absolute
        // root coordinates. XSync makes the move land before the sink sends relative motion from
        // there.
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
        XSync(display, False);
    }
    QPoint pointer()
    {
        Window root = 0;
        Window child = 0;
        int x = 0;
        int y = 0;
        int wx = 0;
        int wy = 0;
        unsigned mask = 0;
        // Only the root coordinates are returned. The child window, the window-relative position
        // and the button mask are read and then dropped.
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
        return {x, y};
    }
    // Button events so far, as "1 down", "4 up".
    QStringList buttons()
    {
        // XSync first, so every event the server has already produced is queued before XPending
        // drains the queue.
        XSync(display, False);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            // seen grows across calls, so each poll by QTRY_COMPARE returns the whole history of
            // button events and not just the newest ones.
            if (event.type == ButtonPress || event.type == ButtonRelease)
                seen << QStringLiteral("%1 %2")
                            .arg(event.xbutton.button)
                            .arg(event.type == ButtonPress ? "down" : "up");
        }
        return seen;
    }

    Display* display;
    Window window = 0;
    QStringList seen;
};

} // namespace

class XTestPointerSinkTest : public QObject
{
    Q_OBJECT

private slots:
    // The Xvfb server and the key sink last for the whole test case. Each test builds its own
    // Watcher and pointer sink on top of them, and why carries the failure text into QVERIFY2.
    void initTestCase()
    {
        std::string why;
        QVERIFY2(server.start(why), why.c_str());
        keys = XTestKeySink::open(server.display().c_str(), why);
        QVERIFY2(keys, why.c_str());
    }

    void relativeMotion_data()
    {
        QTest::addColumn<QList<QPoint>>("moves");
        QTest::addColumn<QPoint>("expected");
        // Every row starts from 400,300, where relativeMotion places the pointer. For example, the
        // steps -1, -7 and -12 add up to -20 on each axis, which gives 380,280.
        QTest::newRow("right") << QList<QPoint>{{30, 0}} << QPoint(430, 300);
        QTest::newRow("up and left, in steps")
            << QList<QPoint>{{-1, -1}, {-7, -7}, {-12, -12}} << QPoint(380, 280);
        QTest::newRow("down") << QList<QPoint>{{0, 250}} << QPoint(400, 550);
        // A move of -5000 would take x far off screen. The server keeps the pointer on the screen,
        // so x ends at 0 and y stays at 300.
        QTest::newRow("stops at the edge") << QList<QPoint>{{-5000, 0}} << QPoint(0, 300);
    }
    void relativeMotion()
    {
        QFETCH(QList<QPoint>, moves);
        QFETCH(QPoint, expected);
        Watcher watcher(server.display());
        watcher.placePointer(400, 300);
        // The pointer sink sends through the key sink's connection, and flush runs before the
        // check so the moves reach the server.
        XTestPointerSink pointer(*keys);
        for (const QPoint& move : moves)
            pointer.move(move.x(), move.y());
        pointer.flush();
        // The motion arrives over a different connection, so the Watcher's position is polled for
        // up to ten seconds instead of being read once.
        QTRY_COMPARE_WITH_TIMEOUT(watcher.pointer(), expected, 10000);
    }

    void buttonsAndWheel_data()
    {
        QTest::addColumn<QString>("steps"); // l m r: a button down, L M R: up; u d: notches
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a left click") << "lL" << QStringList{"1 down", "1 up"};
        QTest::newRow("middle and right held together")
            << "mrRM" << QStringList{"2 down", "3 down", "3 up", "2 up"};
        // Each wheel notch shows up as a press and release of button 4 for up and button 5 for
        // down.
        QTest::newRow("the wheel, up then down")
            << "uud" << QStringList{"4 down", "4 up", "4 down", "4 up", "5 down", "5 up"};
        // This row never writes 'L'. The expected "1 up" must come from the sink being destroyed
        // at the end of the inner block.
        QTest::newRow("a held button goes up with the sink")
            << "l" << QStringList{"1 down", "1 up"};
    }
    void buttonsAndWheel()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, expected);
        Watcher watcher(server.display());
        watcher.placePointer(200, 200);
        {
            XTestPointerSink pointer(*keys);
            for (const QChar step : steps) {
                const char c = step.toLatin1();
                // Any letter other than u, d, l, L, m and M chooses the right button. isLower
                // gives a press for lower case and a release for upper case.
                if (c == 'u' || c == 'd')
                    pointer.wheel(c == 'u' ? 1 : -1);
                else
                    pointer.button(c == 'l' || c == 'L'   ? MouseButton::left
                                   : c == 'm' || c == 'M' ? MouseButton::middle
                                                          : MouseButton::right,
                                   step.isLower());
            }
            pointer.flush();
        }
        QTRY_COMPARE_WITH_TIMEOUT(watcher.buttons(), expected, 10000);
    }

private:
    XvfbServer server;
    std::unique_ptr<XTestKeySink> keys;
};

QTEST_GUILESS_MAIN(XTestPointerSinkTest)
#include "tst_XTestPointerSink.moc"
