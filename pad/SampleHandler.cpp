// SPDX-License-Identifier: MIT
#include "pad/SampleHandler.h"

#include "pad/ButtonMapper.h"
#include "pad/SampleSource.h"

#include <string>

void handleReceivedBytes(SampleSource& source, int count, IndicatorPanel& panel,
                         ButtonMapper& mapper)
{
    std::string str;
    // Reads at most count bytes; fewer or none may arrive.
    source.ReadStr(str, count);
    if (str.empty())
        return;
    const auto first = static_cast<unsigned char>(str.front());
    const auto last = static_cast<unsigned char>(str.back());
    mapper.applySample(first, panel);
    // For example, bytes 01 00 00 apply 01 and then 00. Bytes 01 03 01 apply only 01, and the
    // change in the middle is not seen.
    if (last != first)
        mapper.applySample(last, panel);
}
