// A program linked without a generated resource table: the device's empty default is used.
#include "device/resources.h"
#include "internal/module.h"

#include <gtest/gtest.h>

namespace {

TEST(NoResources, EveryLookupFailsCleanly) {
    EXPECT_EQ(device::ModuleResources().count, 0u);
    SetLastError(0);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_RCDATA), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    WCHAR buffer[4] = u"abc";
    EXPECT_EQ(LoadStringW(nullptr, 1, buffer, 4), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(101)), nullptr);
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

}  // namespace
