// SPDX-License-Identifier: MIT
#include "app/KeySinkSetup.h"

#include "keys/KeysLog.h"
#include "keys/SharedKeyRecord.h"
#include "keys/UinputKeySink.h"
#include "keys/XTestKeySink.h"

#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace {

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

SessionFacts currentSession()
{
    SessionFacts facts;
    facts.waylandDisplaySet = isSet("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    facts.sessionType = type ? type : "";
    facts.xDisplaySet = isSet("DISPLAY");
    return facts;
}

std::unique_ptr<XTestKeySink> openXTest(const char* xDisplay, KeyGuardian* guardian,
                                        std::string& problem)
{
    std::string unshared;
    std::unique_ptr<SharedKeyRecord> record = SharedKeyRecord::open(xDisplay, unshared);
    if (!record)
        qCWarning(lcKeys,
                  "keys are not shared with other copies on this display (%s): a key "
                  "one of them releases goes up for all",
                  unshared.c_str());
    return XTestKeySink::open(xDisplay, problem, guardian, std::move(record));
}

} // namespace

std::unique_ptr<KeySink> openKeySink(KeysOption option, const char* xDisplay, KeyGuardian* guardian,
                                     std::string& problem, std::span<const std::uint32_t> keysyms)
{
    SessionFacts facts = currentSession();
    // -display names an X display as surely as $DISPLAY does.
    facts.xDisplaySet = facts.xDisplaySet || (xDisplay && *xDisplay);
    std::unique_ptr<UinputKeySink> uinput;
    std::string uinputProblem;
    // Opening the device is the only sure test of whether it can be opened; the sink
    // made on the way is the one kept.
    const bool uinputWanted = option == KeysOption::uinput ||
                              (option == KeysOption::automatic && sessionPrefersUinput(facts));
    if (uinputWanted) {
        uinput = UinputKeySink::open(nullptr, uinputProblem, keysyms);
        facts.uinputOpens = uinput != nullptr;
    }
    if (chooseKeySink(option, facts) == KeySinkKind::uinput) {
        if (!uinput)
            problem = uinputProblem;
        return uinput;
    }
    std::string xProblem;
    std::unique_ptr<XTestKeySink> xtest = openXTest(xDisplay, guardian, xProblem);
    if (!xtest) {
        // Under auto the uinput problem is the one to mend when the session prefers it:
        // XTest was only the fallback.
        problem = uinputWanted ? uinputProblem + "; and " + xProblem : xProblem;
    }
    return xtest;
}

std::unique_ptr<KeySink> openPointerKeySink(KeysOption option, const char* xDisplay,
                                            KeyGuardian* guardian, std::string& problem)
{
    SessionFacts facts = currentSession();
    facts.xDisplaySet = facts.xDisplaySet || (xDisplay && *xDisplay);
    // Whether the device would open, without making one.
    facts.uinputOpens = ::access("/dev/uinput", W_OK) == 0;
    if (chooseKeySink(option, facts) == KeySinkKind::uinput)
        return nullptr;
    return openXTest(xDisplay, guardian, problem);
}
