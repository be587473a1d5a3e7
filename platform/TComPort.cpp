#include "platform/TComPort.h"

#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Errors a device that has been unplugged answers with; disconnecting from it must
// still succeed or the user could never let go of it.
bool deviceVanished(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

// The message box keeps the component's text; the fix goes to the terminal the user
// started us from.
void explainPermission(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat info
    {
    };
    std::string groupName = "dialout";
    if (::stat(file.constData(), &info) == 0) {
        if (const struct group* owner = ::getgrgid(info.st_gid))
            groupName = owner->gr_name;
    }
    std::fprintf(stderr,
                 "kestrafin: %s: permission denied; join the group that owns the device "
                 "(sudo usermod -aG %s $USER) and log in again\n",
                 file.constData(), groupName.c_str());
}

} // namespace

TComPort::TComPort(QObject* parent, std::unique_ptr<SerialDevice> device)
    : QObject(parent), device_(std::move(device))
{
    // The event thread wakes the UI thread through this descriptor rather than through
    // posted events: nothing crosses threads but what the mutex guards.
    notifyFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (notifyFd_ >= 0) {
        notifier_ = new QSocketNotifier(notifyFd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TComPort::onThreadNotice);
    }
}

TComPort::~TComPort()
{
    // Nothing reaches the handlers any more: a hand-over still waiting is dropped.
    OnRxChar = nullptr;
    stopThread();
    if (connected_)
        device_->close();
    delete notifier_;
    if (notifyFd_ >= 0)
        ::close(notifyFd_);
}

QString TComPort::devicePath(const QString& portName)
{
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    static const QRegularExpression legacy(QStringLiteral("^COM([1-9][0-9]{0,3})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = legacy.match(portName);
    if (match.hasMatch())
        return QStringLiteral("/dev/ttyS%1").arg(match.captured(1).toInt() - 1);
    return QStringLiteral("/dev/") + portName;
}

void TComPort::SetPort(const QString& port)
{
    if (port == port_)
        return;
    port_ = port;
    if (!connected_)
        return;
    if (updateDepth_ > 0) {
        portChangedInUpdate_ = true;
        return;
    }
    close();
    open();
}

void TComPort::settingsChanged()
{
    if (!connected_)
        return;
    if (updateDepth_ > 0) {
        changedInUpdate_ = true;
        return;
    }
    applySettings();
}

void TComPort::SetBaudRate(TBaudRate rate)
{
    if (rate == settings_.BaudRate)
        return;
    settings_.BaudRate = rate;
    settingsChanged();
}

void TComPort::SetDataBits(TDataBits bits)
{
    if (bits == settings_.DataBits)
        return;
    settings_.DataBits = bits;
    settingsChanged();
}

void TComPort::SetStopBits(TStopBits bits)
{
    if (bits == settings_.StopBits)
        return;
    settings_.StopBits = bits;
    settingsChanged();
}

void TComPort::SetParity(TParityBits parity)
{
    if (parity == settings_.Parity)
        return;
    settings_.Parity = parity;
    settingsChanged();
}

void TComPort::SetFlowControl(const FlowControlSettings& flow)
{
    if (flow == settings_.FlowControl)
        return;
    settings_.FlowControl = flow;
    settingsChanged();
}

void TComPort::SetConnected(bool connected)
{
    if (connected == connected_)
        return;
    if (connected)
        open();
    else
        close();
}

void TComPort::BeginUpdate()
{
    if (updateDepth_++ == 0) {
        changedInUpdate_ = false;
        portChangedInUpdate_ = false;
    }
}

void TComPort::EndUpdate()
{
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    const bool reopen = portChangedInUpdate_;
    changedInUpdate_ = false;
    portChangedInUpdate_ = false;
    if (!connected_)
        return;
    if (reopen) {
        close();
        open();
    } else {
        // Re-applied even when nothing changed: confirming the dialog is how a user
        // brings a line that a device disturbed back to the chosen settings.
        applySettings();
    }
}

void TComPort::applySettings()
{
    if (const int error = device_->setQueueSizes(kInputQueueSize, kOutputQueueSize))
        throw EComPort("SetupComm function failed", error);
    if (const int error = device_->applyLineSettings(settings_))
        throw EComPort("SetCommState function failed", error);
    if (const int error = device_->applyTimeouts())
        throw EComPort("SetCommTimeouts failed", error);
    const FlowControlSettings& flow = settings_.FlowControl;
    // Refused by devices without modem lines (a pseudo-terminal): nothing to hold.
    device_->setModemLines(flow.ControlDTR == dtrEnable, flow.ControlRTS != rtsDisable);
}

void TComPort::open()
{
    const QString path = devicePath(port_);
    if (const int error = device_->open(path.toStdString())) {
        if (error == EACCES)
            explainPermission(path);
        throw EComPort("Unable to open com port", error);
    }
    try {
        applySettings();
    } catch (...) {
        device_->close();
        throw;
    }
    // A real port never hands over what arrived before it was opened; a
    // pseudo-terminal would, so drop it to behave the same on both.
    device_->discardInput();
    openPath_ = path;
    try {
        startThread();
    } catch (...) {
        device_->close();
        throw;
    }
    connected_ = true;
}

void TComPort::close()
{
    // A sample that was already waiting when the user asked to disconnect is applied
    // before its bytes are discarded.
    runWaitingHandOver();
    if (const int error = device_->purge()) {
        if (!lineLost_ && !deviceVanished(error))
            throw EComPort("PurgeComm function failed", error);
    }
    stopThread();
    device_->close();
    connected_ = false;
    emit samplingStopped();
}

void TComPort::startThread()
{
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0 || notifyFd_ < 0)
        throw EComPort("Unable to watch the com port", wakeFd_ < 0 ? errno : EMFILE);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
        handOver_ = HandOver::None;
        handOverFailed_ = false;
        lostPending_ = false;
    }
    lineLost_ = false;
    thread_ = std::thread([this] { watchLine(); });
}

// A hand-over still waiting is dropped: the callers decide beforehand whether to run it.
void TComPort::stopThread()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    handedBack_.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    ::close(wakeFd_);
    wakeFd_ = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handOver_ = HandOver::None;
        lostPending_ = false; // a notice from the connection just closed
    }
    drainNotices();
}

void TComPort::watchLine()
{
    // Edge-triggered so that bytes the handler leaves unread raise no new event until
    // more arrive, and a hung-up device reports once instead of for ever.
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) {
        reportLost(std::string("cannot wait for the device: ") + std::strerror(errno));
        return;
    }
    epoll_event line{};
    line.events = EPOLLIN | EPOLLET | EPOLLRDHUP;
    line.data.u32 = 0;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u32 = 1;
    if (epoll_ctl(epoll, EPOLL_CTL_ADD, device_->waitHandle(), &line) != 0 ||
        epoll_ctl(epoll, EPOLL_CTL_ADD, wakeFd_, &wake) != 0) {
        const int error = errno;
        ::close(epoll);
        reportLost(std::string("cannot wait for the device: ") + std::strerror(error));
        return;
    }

    for (;;) {
        epoll_event ready[2];
        const int n = epoll_wait(epoll, ready, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            reportLost(std::string("waiting for the device failed: ") + std::strerror(errno));
            break;
        }
        bool received = false, hungUp = false, woken = false;
        for (int i = 0; i < n; ++i) {
            if (ready[i].data.u32 == 1) {
                woken = true;
            } else {
                received = received || (ready[i].events & EPOLLIN);
                hungUp = hungUp || (ready[i].events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP));
            }
        }
        if (woken)
            break;
        if (received) {
            int count = 0;
            const int error = device_->bytesQueued(count);
            if (error != 0 && !hungUp) {
                reportLost(std::string("the device stopped answering: ") + std::strerror(error));
                break;
            }
            if (error == 0 && count > 0 && !handOver(count)) {
                std::unique_lock<std::mutex> lock(mutex_);
                if (stopping_)
                    break;
                const std::string why = handOverError_;
                lock.unlock();
                reportLost(why);
                break;
            }
        }
        if (hungUp) {
            reportLost("the device went away (hang-up)");
            break;
        }
    }
    ::close(epoll);
}

bool TComPort::handOver(int count)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_)
        return false;
    handOver_ = HandOver::Waiting;
    handOverCount_ = count;
    handOverFailed_ = false;
    lock.unlock();
    notifyUiThread();
    lock.lock();
    handedBack_.wait(lock, [this] { return handOver_ == HandOver::None || stopping_; });
    if (stopping_)
        return false;
    return !handOverFailed_;
}

void TComPort::runWaitingHandOver()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (handOver_ != HandOver::Waiting)
        return;
    handOver_ = HandOver::Running;
    const int count = handOverCount_;
    lock.unlock();

    bool failed = false;
    std::string error;
    // The boundary of the hand-over: what a handler raises goes back to the event
    // thread, which ends; it is never shown in a message box.
    try {
        if (OnRxChar)
            OnRxChar(this, count);
    } catch (const std::exception& e) {
        failed = true;
        error = e.what();
    } catch (...) {
        failed = true;
        error = "unknown error in the receive handler";
    }

    lock.lock();
    handOver_ = HandOver::None;
    handOverFailed_ = failed;
    handOverError_ = error;
    lock.unlock();
    handedBack_.notify_all();
}

void TComPort::reportLost(const std::string& reason)
{
    lineLost_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lostPending_ = true;
        lostReason_ = reason;
    }
    notifyUiThread();
}

void TComPort::notifyUiThread()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(notifyFd_, &one, sizeof one);
}

void TComPort::drainNotices()
{
    std::uint64_t pending = 0;
    [[maybe_unused]] const ssize_t drained = ::read(notifyFd_, &pending, sizeof pending);
}

void TComPort::onThreadNotice()
{
    if (!connected_) {
        drainNotices();
        return;
    }
    // The sample goes out before the notice is cleared: clearing it is a system call
    // the keys need not wait for. A hand-over queued meanwhile may have had its notice
    // cleared with this one, so it runs here too.
    runWaitingHandOver();
    drainNotices();
    runWaitingHandOver();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!lostPending_)
        return;
    lostPending_ = false;
    const QString reason = QString::fromStdString(lostReason_);
    lock.unlock();
    emit lineLost(openPath_, reason);
    emit samplingStopped();
}

int TComPort::ReadStr(std::string& Str, int Count)
{
    Str.clear();
    if (Count <= 0)
        return 0;
    Str.resize(static_cast<std::size_t>(Count));
    const long n = device_->read(Str.data(), Str.size());
    if (n < 0) {
        Str.clear();
        throw EComPort("Unable to read from com port", static_cast<int>(-n));
    }
    Str.resize(static_cast<std::size_t>(n));
    return static_cast<int>(n);
}
