#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The application object timers and queued calls need, for the whole test program.
class QtAppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "audit_test";
        static char* argv[] = {name, nullptr};
        mApp = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { mApp.reset(); }

    // Runs the event loop until `done` holds or 30 s have passed; returns `done()`.
    static bool waitFor(const std::function<bool()>& done);

private:
    std::unique_ptr<QCoreApplication> mApp;
};
