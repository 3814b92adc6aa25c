/*
 * Checks numbered window messages and commands carried as Qt events, and the lookup of controls by
 * id. Sending delivers at once and returns an answer, while posting waits until the queue is
 * flushed. A recording receiver shows what arrived and in which order, and its answers exercise
 * the results that go back to the sender.
 */
#include "platform/qt/WindowMessage.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <vector>

#include "platform/qt/ControlId.h"

namespace {

using namespace plat;

// Answers the probe with a fixed value and records every message it sees.
class Receiver : public QObject {
public:
    std::vector<std::pair<int, std::intptr_t>> seen;
    std::vector<int> commands;
    bool event(QEvent* e) override {
        if (auto* m = windowMessage(e)) {
            seen.emplace_back(m->message(), m->wParam());
            if (m->message() == msg::kProbe) m->setResult(0x54524F42);
            // Answers 1 only if the object sent along is this receiver, which proves that the
            // pointer arrives intact.
            if (m->message() == msg::kShowOwnerPage) m->setResult(m->object() == this ? 1 : 2);
            return true;
        }
        if (auto* c = commandEvent(e)) {
            commands.push_back(c->id());
            // Every command is handled, but only 32788 is accepted, so a sender's result must come
            // from the acceptance and not from the return value below.
            if (c->id() == 32788) c->accept();
            return true;
        }
        return QObject::event(e);
    }
};

TEST(WindowMessage, NumbersAreReservedAsTheirOwnEventTypes) {
    EXPECT_TRUE(registerWindowMessages());
    EXPECT_TRUE(registerWindowMessages());  // once only
    EXPECT_NE(static_cast<int>(CommandEvent::eventType()), msg::kProbe);
}

TEST(WindowMessage, SendReturnsTheHandlersResult) {
    Receiver r;
    EXPECT_EQ(sendMessage(&r, msg::kProbe), 0x54524F42);
    EXPECT_EQ(sendMessage(&r, msg::kShowOwnerPage, 0, 0, &r), 1);
    // A handler that sets no result yields 0, and so does a null receiver. Only the three real
    // sends are recorded.
    EXPECT_EQ(sendMessage(&r, msg::kStartLinkTimer, 7), 0);  // handled, no result
    EXPECT_EQ(sendMessage(nullptr, msg::kProbe), 0);
    ASSERT_EQ(r.seen.size(), 3u);
    EXPECT_EQ(r.seen[2], std::make_pair(msg::kStartLinkTimer, std::intptr_t{7}));
}

TEST(WindowMessage, PostedMessagesWaitForTheLoop) {
    Receiver r;
    postMessage(&r, msg::kCopy, 1);
    postMessage(&r, msg::kRefund, 2);
    // Nothing arrives before the flush, which then delivers in posting order.
    EXPECT_TRUE(r.seen.empty());
    sendPostedMessages(&r);
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_EQ(r.seen[0].first, msg::kCopy);
    EXPECT_EQ(r.seen[1].first, msg::kRefund);
}

TEST(WindowMessage, CommandsReportWhetherTheyWereTaken) {
    Receiver r;
    EXPECT_TRUE(sendCommand(&r, 32788));
    EXPECT_FALSE(sendCommand(&r, 32791));
    QObject plain;
    EXPECT_FALSE(sendCommand(&plain, 32788));
    EXPECT_EQ(r.commands, (std::vector<int>{32788, 32791}));
}

// The search reaches nested children: a sits inside inner. An unknown id gives null, and a widget
// without an id reports 0.
TEST(ControlId, FindsControlsByTheirIds) {
    QWidget root;
    auto* inner = new QWidget(&root);
    auto* a = new QWidget(inner);
    auto* b = new QWidget(&root);
    setControlId(a, 1191);
    setControlId(b, 1);
    EXPECT_EQ(findControl(&root, 1191), a);
    EXPECT_EQ(findControl(&root, 1), b);
    EXPECT_EQ(findControl(&root, 5), nullptr);
    EXPECT_EQ(controlId(a), 1191);
    EXPECT_EQ(controlId(inner), 0);
}

}  // namespace
