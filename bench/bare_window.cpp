// The smallest Qt 6 Widgets program with a window of the same size: what any Qt
// program costs before it does anything. Benchmark reference for memory and start-up.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setFixedSize(362, 176);
    window.show();
    return application.exec();
}
