// SPDX-License-Identifier: MIT
#pragma once

// Says whether key events may reach the desktop now. The keyboard asks before every
// event: while the gate is shut the pad's keys go nowhere and are not held.
class KeyGate
{
public:
    virtual bool keysMayPass() = 0;

protected:
    ~KeyGate() = default;
};
