#pragma once
// A test host that also reports as the register does: each item in the
// folder's Log.txt and, unless the test wants only the log, in its box.
#include <optional>

#include "tests/fiscal_client/processor/PfrFixture.h"

class LoggingHost : public TestHost {
public:
    // Takes the processor settings of the fixture's host and stands in for it.
    explicit LoggingHost(const TestHost& from) {
        config = from.config;
        pac = from.pac;
        certPassword = from.certPassword;
        pin = from.pin;
        trustAnchor = from.trustAnchor;
        timeout = from.timeout;
    }
    void ShowMessages(MsgList list) override {
        TestHost::ShowMessages(list);
        if (!log)
            return;
        if (!boxes)
            for (auto& item : list)
                item.silent = 1;
        log->ShowMessages(std::move(list));
    }

    std::optional<CMsgLogFile> log;
    bool boxes = true;
};
