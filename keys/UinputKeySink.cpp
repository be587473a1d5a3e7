// SPDX-License-Identifier: MIT
#include "keys/UinputKeySink.h"

#include "keys/KeysLog.h"
#include "pad/KeyNames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <unistd.h>
#include <utility>

namespace {

// The only keys the device advertises, so that nothing else can ever be sent through
// it, whatever a caller passes.
unsigned keyCodeFor(std::uint8_t virtualKey)
{
    switch (virtualKey) {
    case 'A':
        return KEY_A;
    case 'B':
        return KEY_B;
    case 'S':
        return KEY_S;
    case 'T':
        return KEY_T;
    case 'U':
        return KEY_U;
    case 'D':
        return KEY_D;
    case 'L':
        return KEY_L;
    case 'R':
        return KEY_R;
    default:
        return KEY_RESERVED;
    }
}

constexpr unsigned kAdvertisedKeys[] = {KEY_A, KEY_B, KEY_S, KEY_T, KEY_U, KEY_D, KEY_L, KEY_R};

// The key table's positions are the kernel's codes; a few checked against its header.
static_assert(KEY_ESC == 1 && KEY_ENTER == 28 && KEY_SPACE == 57 && KEY_LEFTCTRL == 29 &&
              KEY_UP == 103 && KEY_F12 == 88 && KEY_F13 == 183 && KEY_F24 == 194 &&
              KEY_KPENTER == 96 && KEY_LEFTMETA == 125 && KEY_COMPOSE == 127);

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

std::unique_ptr<UinputKeySink> UinputKeySink::open(const char* uinputPath, std::string& error,
                                                   std::span<const std::uint32_t> keysyms)
{
    std::bitset<256> advertised;
    if (keysyms.empty()) {
        for (const unsigned code : kAdvertisedKeys)
            advertised.set(code);
    }
    for (const std::uint32_t keysym : keysyms) {
        const KeyName* key = findKeysym(keysym);
        if (!key) {
            error =
                std::string("the virtual keyboard has no key for keysym ") + std::to_string(keysym);
            return nullptr;
        }
        advertised.set(key->usPosition);
    }
    if (!uinputPath)
        uinputPath = kDefaultPath;
    UniqueFd fd(::open(uinputPath, O_RDWR | O_CLOEXEC));
    if (!fd) {
        error = uinputOpenError(uinputPath, errno);
        return nullptr;
    }

    std::unique_ptr<libevdev, EvdevDeleter> description(libevdev_new());
    if (!description) {
        error = "cannot describe the virtual keyboard: out of memory";
        return nullptr;
    }
    libevdev_set_name(description.get(), kDeviceName);
    libevdev_set_id_bustype(description.get(), BUS_VIRTUAL);
    libevdev_enable_event_type(description.get(), EV_KEY);
    for (unsigned code = 0; code < advertised.size(); ++code) {
        if (advertised.test(code))
            libevdev_enable_event_code(description.get(), EV_KEY, code, nullptr);
    }

    libevdev_uinput* device = nullptr;
    // The descriptor stays ours; the kernel copies the description, which can go.
    const int rc = libevdev_uinput_create_from_device(description.get(), fd.get(), &device);
    if (rc < 0) {
        error = std::string("cannot create the virtual keyboard on ") + uinputPath + ": " +
                std::strerror(-rc);
        return nullptr;
    }
    return std::unique_ptr<UinputKeySink>(new UinputKeySink(std::move(fd), device, advertised));
}

UinputKeySink::UinputKeySink(UniqueFd fd, libevdev_uinput* device, std::bitset<256> advertised)
    : fd_(std::move(fd)), device_(device), advertised_(advertised)
{
}

UinputKeySink::~UinputKeySink() = default;

void UinputKeySink::DeviceDeleter::operator()(libevdev_uinput* device) const
{
    libevdev_uinput_destroy(device);
}

void UinputKeySink::sendKey(std::uint8_t virtualKey, bool down)
{
    const unsigned code = keyCodeFor(virtualKey);
    // A letter's virtual key is its capital; the trace names it as typed.
    const bool letter = virtualKey >= 'A' && virtualKey <= 'Z';
    qCDebug(lcKeys, "key %c %s (evdev code %u)", letter ? virtualKey - 'A' + 'a' : '?',
            down ? "down" : "up", code);
    send(code, down);
}

void UinputKeySink::sendKeysym(std::uint32_t keysym, bool down)
{
    if (const KeyName* key = findKeysym(keysym)) {
        qCDebug(lcKeys, "key %s %s (evdev code %u)", key->name, down ? "down" : "up",
                unsigned{key->usPosition});
        send(key->usPosition, down);
    }
}

void UinputKeySink::send(unsigned code, bool down)
{
    if (code == KEY_RESERVED || code >= advertised_.size() || !advertised_.test(code))
        return;
    // Each event is a report of its own, so that a reader
    // sees the keys change one by one in the button map's order. A write only fails
    // once the device is gone, and then there is no one left to tell.
    libevdev_uinput_write_event(device_.get(), EV_KEY, code, down ? 1 : 0);
    libevdev_uinput_write_event(device_.get(), EV_SYN, SYN_REPORT, 0);
}

bool UinputKeySink::advertises(std::uint32_t keysym) const
{
    const KeyName* key = findKeysym(keysym);
    return key && advertised_.test(key->usPosition);
}

std::string UinputKeySink::eventNode() const
{
    const char* node = libevdev_uinput_get_devnode(device_.get());
    return node ? node : "";
}
