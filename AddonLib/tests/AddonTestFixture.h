#pragma once
// A host over a fresh database whose error info the add-on wrappers read, as
// an add-on's is once the host has started it.

#include "AddonLib/M2Addon.h"
#include "Host/Model/tests/HostTestFixture.h"

class AddonTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        SetM2ErrorInfo(FErrors);
    }
    void TearDown() override {
        SetM2ErrorInfo(nullptr);
        HostTest::TearDown();
    }
};
