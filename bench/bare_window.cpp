// SPDX-License-Identifier: MIT
// The smallest Qt 6 Widgets program with a window of the same size: what any Qt
// program costs before it does anything. Benchmark reference for memory and start-up.
// With --text it also shows a few captions in the pad picture's fonts, which brings in
// the text stack (fontconfig, FreeType, HarfBuzz and the two font files).
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setFixedSize(362, 176);
    if (QCoreApplication::arguments().contains(QStringLiteral("--text"))) {
        auto* layout = new QVBoxLayout(&window);
        for (const bool bold : {true, false}) {
            QFont font(QStringLiteral("Liberation Sans"));
            font.setPixelSize(bold ? 16 : 11);
            font.setBold(bold);
            auto* caption = new QLabel(bold ? QStringLiteral("A B select start")
                                            : QStringLiteral("Conectar Configurações"));
            caption->setFont(font);
            layout->addWidget(caption);
        }
    }
    window.show();
    return application.exec();
}
