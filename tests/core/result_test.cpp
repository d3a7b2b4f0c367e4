/*
 * Checks that a successful Result<int> hands back its value and a failed one its error text.
 */
#include <gtest/gtest.h>

#include "cloud_engine/core/result.h"

TEST(Result, CarriesPayloadOrMessage)
{
    const auto good = vev::Result<int>::success(7);
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(good.value(), 7);

    const auto bad = vev::Result<int>::failure(QStringLiteral("⚠ Hata"));
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), QStringLiteral("⚠ Hata"));
}
