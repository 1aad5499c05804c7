// The hand-over queue: calls from other threads run on the UI thread, from the event loop or from
// the UI thread's own wait loops, in order; their errors come back to the caller.
#include "platform/ui/UiQueue.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

TEST(UiQueue, CallsRunOnTheUiThreadInOrderWithTheirErrors) {
    ASSERT_TRUE(IsUiThread());
    std::vector<int> order;
    std::atomic<bool> onUi{true};
    std::string error;
    std::thread worker([&] {
        EXPECT_FALSE(IsUiThread());
        for (int i = 0; i < 3; ++i)
            RunInUiThread([&, i] {
                onUi = onUi && IsUiThread();
                order.push_back(i);
            });
        try {
            RunInUiThread([] { throw std::runtime_error("failed there"); });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    });
    // A wait loop of the UI thread runs the calls, and nothing else of the event loop.
    bool timerRan = false;
    QObject timerScope; // the pending timer goes with this test's locals
    QTimer::singleShot(0, &timerScope, [&] { timerRan = true; });
    int ran = 0;
    while (ran < 4)
        ran += WaitUiQueue(50);
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onUi);
    EXPECT_EQ(error, "failed there");
    EXPECT_FALSE(timerRan);
    EXPECT_EQ(PendingUiCalls(), 0);
    // A call on the UI thread itself runs at once.
    int direct = 0;
    RunInUiThread([&] { ++direct; });
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(WaitUiQueue(0), 0);
}

TEST(UiQueue, TheEventLoopRunsCallsWhileNobodyWaits) {
    DrainUiQueue(); // the UI thread has used the queue once
    std::atomic<bool> done{false};
    std::thread worker([&] {
        RunInUiThread([] {});
        RunInUiThread([] {});
        done = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool byEventLoop = done;
    while (!done)
        WaitUiQueue(5);
    worker.join();
    EXPECT_TRUE(byEventLoop);
}
