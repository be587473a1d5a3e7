// SPDX-License-Identifier: MIT
#include "Pty.h"

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

Pty::Pty()
{
    int master = -1, slave = -1;
    char name[128] = {};
    // If openpty fails, master_ stays -1 and ok() reports false.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return;
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::close(slave); // the program under test opens it by path
    master_ = master;
    path_ = QString::fromLocal8Bit(name);
}

Pty::~Pty()
{
    unplug();
}

void Pty::send(const std::string& bytes) const
{
    std::size_t done = 0;
    // Short writes are continued and EINTR is retried. Any other failure, such as after unplug,
    // stops silently.
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void Pty::unplug()
{
    if (master_ >= 0)
        ::close(master_);
    // Resetting master_ to -1 keeps the destructor from closing it a second time.
    master_ = -1;
}

void Pty::makeHostile() const
{
    // The results of the termios calls are not checked.
    termios tio{};
    ::tcgetattr(master_, &tio);
    tio.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    tio.c_iflag |= ICRNL | IXON | IXOFF | INPCK | ISTRIP;
    tio.c_oflag |= OPOST;
    // CSIZE is a multi-bit field, so it is cleared before CS7 is set.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    tio.c_cflag |= CS7 | PARENB | CSTOPB | CRTSCTS;
    tio.c_cc[VMIN] = 1;
    // With VMIN 1 and VTIME 5, a read blocks for the first byte, then returns after a 0.5 s gap
    // between bytes.
    tio.c_cc[VTIME] = 5;
    ::cfsetispeed(&tio, B1200);
    ::cfsetospeed(&tio, B1200);
    ::tcsetattr(master_, TCSANOW, &tio);
}
