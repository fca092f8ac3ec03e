// Entry point of the window test program. COM is initialised by g_app's constructor.
#include <gtest/gtest.h>

#include "app/app_state.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    g_app.instance = GetModuleHandleW(nullptr);
    return RUN_ALL_TESTS();
}
