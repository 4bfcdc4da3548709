#pragma once
// A test fixture with its own real server running on loopback.

#include "tests/server/ServerProcess.h"

#include <gtest/gtest.h>

namespace zeltest {

class LiveServer : public ::testing::Test {
protected:
    // Prepares the installation, then starts the server; a server that does not start fails the test.
    void SetUp() override
    {
        prepare();
        ASSERT_TRUE(server.start());
    }
    // What a fixture lays out or sets in the server's INI before it starts.
    virtual void prepare() {}

    ServerProcess server;
};

} // namespace zeltest
