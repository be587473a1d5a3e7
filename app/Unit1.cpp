// SPDX-License-Identifier: MIT
#include "app/Unit1.h"

#include "app/AppLog.h"
#include "app/ApplicationTitle.h"
#include "app/ConnectionControl.h"
#include "app/ErrorBoundary.h"
#include "pad/ButtonMapper.h"
#include "pad/SampleHandler.h"
#include "pad/SampleSource.h"
#include "serial/TComPort.h"
#include "setup/PortMessages.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

TForm1::TForm1(ButtonMapper& mapper, std::unique_ptr<SerialDevice> device, QWidget* parent)
    : QWidget(parent),
      applicationTitle(applicationTitleFor(QCoreApplication::applicationFilePath())),
      mapper_(mapper)
{
    setupUi(this);
    // Set here because the form description holds font sizes in points only, and a
    // style sheet would bring in the whole style sheet engine for two captions.
    QFont buttonFont(QStringLiteral("Liberation Sans"));
    buttonFont.setPixelSize(11);
    btConect->setFont(buttonFont);
    btConfig->setFont(buttonFont);
    porta = new TComPort(this, device ? std::move(device) : makeSystemSerialDevice());
    new PortMessages(*porta);
    startSampling();
    connect(porta, &TComPort::samplingStopped, this, &TForm1::releaseKeys);
    connect(porta, &TComPort::lineRestored, this, &TForm1::connectionChanged);
    connect(porta, &TComPort::lineLost, this, &TForm1::connectionChanged);
    connect(porta, &TComPort::reopenFailed, this, &TForm1::connectionChanged);
    // Screen readers say the button's name; the picture alone shows it only by place.
    for (const ButtonRow& row : kButtonMap)
        indicator(row.indicator)->setAccessibleName(QString::fromLatin1(row.button));

    // Single border with system menu and minimise, no maximise: the picture has one size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(362, 176);
    setWindowIcon(QIcon(QStringLiteral(":/icons/kestrafin-32.png")));
    placeAtDesktopCentre();
    btConect->setFocus();
}

TForm1::~TForm1()
{
    // From here on no sample reaches the handler, even one already waiting.
    porta->OnRxChar = nullptr;
    releaseKeys();
}

void TForm1::startSampling()
{
    porta->OnRxChar = [this](QObject* sender, int count) { portaRxChar(sender, count); };
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // The event loop runs on after the last window closes, until it returns: a sample
    // read in that time would press keys for a program the user has left.
    porta->OnRxChar = nullptr;
    releaseKeys();
    QWidget::closeEvent(event);
}

void TForm1::showEvent(QShowEvent* event)
{
    // A window shown again after its close samples again.
    startSampling();
    QWidget::showEvent(event);
}

void TForm1::releaseKeys()
{
    // The picture keeps the last sample: it shows what the pad last said, and only the
    // keys, which would otherwise repeat in someone else's window, must let go.
    mapper_.releaseHeldKeys();
}

void TForm1::placeAtDesktopCentre()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desktop = screen->virtualGeometry();
    move(qMax(0, (desktop.width() - width()) / 2), qMax(0, (desktop.height() - height()) / 2));
}

TShape* TForm1::indicator(Indicator which) const
{
    switch (which) {
    case Indicator::esq:
        return esq;
    case Indicator::cim:
        return cim;
    case Indicator::dir:
        return dir;
    case Indicator::bai:
        return bai;
    case Indicator::sel:
        return sel;
    case Indicator::str:
        return str;
    case Indicator::A:
        return A;
    case Indicator::B:
        return B;
    }
    return nullptr;
}

void TForm1::setIndicatorColor(Indicator which, TColor color)
{
    indicator(which)->setBrushColor(color);
}

void TForm1::btConectClick()
{
    runGuarded(applicationTitle, [this] { toggleConnection(*porta, *btConect); });
    emit connectionChanged();
}

void TForm1::btConfigClick()
{
    runGuarded(applicationTitle,
               [this] { showSerialSetup(*porta, this, sysClassTty, serialById); });
    emit connectionChanged();
}

namespace {

// The trace of a sample's road starts here: the batch the handler took, and the bytes it
// applies from it (the first, and the last when it differs, as pad/SampleHandler.h says).
class TracedSamples final : public SampleSource
{
public:
    explicit TracedSamples(SampleSource& source) : source_(source) {}

    int ReadStr(std::string& Str, int Count) override
    {
        const int read = source_.ReadStr(Str, Count);
        if (Str.empty())
            return read;
        if (Str.front() == Str.back())
            qCDebug(lcApp, "sample: %zu byte(s) read, applying 0x%02x", Str.size(),
                    static_cast<unsigned char>(Str.front()));
        else
            qCDebug(lcApp, "sample: %zu byte(s) read, applying 0x%02x, then 0x%02x", Str.size(),
                    static_cast<unsigned char>(Str.front()),
                    static_cast<unsigned char>(Str.back()));
        return read;
    }

private:
    SampleSource& source_;
};

} // namespace

void TForm1::portaRxChar(QObject* /*Sender*/, int Count)
{
    // Through the trace only while it is on: off, a sample pays for one flag's test.
    if (lcApp().isDebugEnabled()) {
        TracedSamples samples(*porta);
        handleReceivedBytes(samples, Count, *this, mapper_);
    } else {
        handleReceivedBytes(*porta, Count, *this, mapper_);
    }
}
