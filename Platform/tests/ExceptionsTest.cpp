/*
 * Checks that ExceptionText gives an exception's message, kUnexpectedErrorText when the message is
 * empty, and a name for std::bad_alloc.
 */
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(ExceptionsTest, ExceptionTextIsTheMessageOrTheUnexpectedErrorText) {
    EXPECT_EQ(ExceptionText(EInOutError("Не удалось открыть файл \"a.shp\"")),
              "Не удалось открыть файл \"a.shp\"");
    EXPECT_EQ(ExceptionText(Exception("")), kUnexpectedErrorText);
    EXPECT_EQ(ExceptionText(std::bad_alloc()), "std::bad_alloc");
}

} // namespace
