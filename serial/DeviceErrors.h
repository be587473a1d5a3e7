// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>

// Errors a device that has been unplugged answers with; disconnecting from it must
// still succeed or the user could never let go of it.
inline bool deviceVanished(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV;
}

// Answers of a device path that is coming back but not ready yet: the link or node
// is not there, the driver is still binding, or udev has not yet given the node its
// group.
inline bool notBackYet(int error)
{
    return error == ENOENT || error == EACCES || deviceVanished(error);
}

// Another program (ModemManager probing a new port, say) holds the device for now.
inline bool heldByAnother(int error)
{
    return error == EBUSY || error == EWOULDBLOCK;
}
