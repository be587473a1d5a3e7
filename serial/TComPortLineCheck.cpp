// SPDX-License-Identifier: MIT
// The line check's questions to the port, apart from its receive road.
#include "serial/TComPort.h"
#include "serial/linux/LineCounters.h"

std::optional<LineErrorCounts> TComPort::errorCounts() const
{
    // Waiting for a lost device, there is no descriptor to ask.
    if (!connected_ || released_)
        return std::nullopt;
    LineErrorCounts counts;
    // A driver without counters and a line that stopped answering both leave nothing
    // to compare: the check says the counters are not reported.
    if (readLineErrorCounts(device_->waitHandle(), counts) != 0)
        return std::nullopt;
    return counts;
}
