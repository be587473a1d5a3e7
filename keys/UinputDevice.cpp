// SPDX-License-Identifier: MIT
#include "keys/UinputDevice.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <unistd.h>
#include <utility>

namespace {

struct EvdevDeleter
{
    void operator()(libevdev* device) const { libevdev_free(device); }
};

// The device numbers the kernel gave the loaded module ("10:223"), or empty when it
// is not loaded.
std::string loadedDeviceNumbers(const char* miscClass)
{
    const std::string file = std::string(miscClass) + "/uinput/dev";
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return {};
    char text[32] = {};
    const ssize_t n = ::read(fd.get(), text, sizeof text - 1);
    std::string numbers(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!numbers.empty() && (numbers.back() == '\n' || numbers.back() == ' '))
        numbers.pop_back();
    const std::size_t colon = numbers.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == numbers.size() ||
        numbers.find_first_not_of("0123456789:") != std::string::npos)
        return {};
    return numbers;
}

} // namespace

std::string uinputOpenError(const char* uinputPath, int error, const char* miscClass)
{
    const std::string path = uinputPath;
    switch (error) {
    case ENOENT:
        if (const std::string numbers = loadedDeviceNumbers(miscClass); !numbers.empty()) {
            const std::size_t colon = numbers.find(':');
            return path +
                   " is missing, although the uinput kernel module is loaded: the "
                   "device node was removed. Make it again with 'sudo mknod -m 0660 " +
                   path + " c " + numbers.substr(0, colon) + " " + numbers.substr(colon + 1) +
                   "' and 'sudo udevadm trigger --action=add " + miscClass +
                   "/uinput' (which gives it its access again), or restart the computer";
        }
        [[fallthrough]];
    case ENODEV:
    case ENXIO:
        return path + " is missing: the uinput kernel module is not loaded. Load it with "
                      "'sudo modprobe uinput' (the package loads it at every boot from then on)";
    case EACCES:
    case EPERM:
        return "no permission to open " + path +
               ": install the package's udev rule (60-kestrafin-uinput.rules), or log in "
               "again if it is already installed";
    default:
        return "cannot open " + path + ": " + std::strerror(error);
    }
}

std::unique_ptr<UinputDevice> UinputDevice::create(const char* uinputPath, const char* name,
                                                   const char* what,
                                                   const std::function<void(libevdev*)>& describe,
                                                   std::string& error)
{
    if (!uinputPath)
        uinputPath = kDefaultPath;
    UniqueFd fd(::open(uinputPath, O_RDWR | O_CLOEXEC));
    if (!fd) {
        error = uinputOpenError(uinputPath, errno);
        return nullptr;
    }
    std::unique_ptr<libevdev, EvdevDeleter> description(libevdev_new());
    if (!description) {
        error = std::string("cannot describe the virtual ") + what + ": out of memory";
        return nullptr;
    }
    libevdev_set_name(description.get(), name);
    libevdev_set_id_bustype(description.get(), BUS_VIRTUAL);
    describe(description.get());

    libevdev_uinput* device = nullptr;
    // The descriptor stays ours; the kernel copies the description, which can go.
    const int rc = libevdev_uinput_create_from_device(description.get(), fd.get(), &device);
    if (rc < 0) {
        error = std::string("cannot create the virtual ") + what + " on " + uinputPath + ": " +
                std::strerror(-rc);
        return nullptr;
    }
    return std::unique_ptr<UinputDevice>(new UinputDevice(std::move(fd), device));
}

void UinputDevice::identify(libevdev* description, unsigned vendor, unsigned product,
                            std::span<const unsigned> buttons)
{
    libevdev_set_id_vendor(description, static_cast<int>(vendor));
    libevdev_set_id_product(description, static_cast<int>(product));
    libevdev_set_id_version(description, 1);
    libevdev_enable_event_type(description, EV_KEY);
    for (const unsigned code : buttons)
        libevdev_enable_event_code(description, EV_KEY, code, nullptr);
}

UinputDevice::UinputDevice(UniqueFd fd, libevdev_uinput* device)
    : fd_(std::move(fd)), device_(device)
{
}

UinputDevice::~UinputDevice() = default;

void UinputDevice::DeviceDeleter::operator()(libevdev_uinput* device) const
{
    libevdev_uinput_destroy(device);
}

void UinputDevice::write(unsigned type, unsigned code, int value)
{
    libevdev_uinput_write_event(device_.get(), type, code, value);
}

void UinputDevice::report()
{
    libevdev_uinput_write_event(device_.get(), EV_SYN, SYN_REPORT, 0);
}

std::string UinputDevice::eventNode() const
{
    const char* node = libevdev_uinput_get_devnode(device_.get());
    return node ? node : "";
}
