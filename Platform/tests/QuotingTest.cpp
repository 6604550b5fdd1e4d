/*
 * Checks QuoteIdentifier and QuotedText on names that include an empty one, inner double quotes,
 * and text SQL would read as syntax. Both wrap the name in double quotes, but only QuoteIdentifier
 * doubles the inner ones; for example, a"b becomes "a""b". A quote inside the name therefore
 * cannot end the identifier early.
 */
#include "Platform/Quoting.h"

#include <gtest/gtest.h>

namespace {

struct TQuoteCase {
    const char* Name;
    const char* Identifier;
    const char* Text;
};

// Names that imports and users give tables, including ones SQL reads as
// syntax when unquoted.
TEST(QuotingTest, IdentifiersDoubleInnerQuotesTextsStayAsTheyAre) {
    const TQuoteCase cases[] = {
        {"", "\"\"", "\"\""},
        {"parcels", "\"parcels\"", "\"parcels\""},
        {"St John's.shp", "\"St John's.shp\"", "\"St John's.shp\""},
        {"a\"b", "\"a\"\"b\"", "\"a\"b\""},
        {"\"\"", "\"\"\"\"\"\"", "\"\"\"\""},
        {"x\"; DROP TABLE t; --", "\"x\"\"; DROP TABLE t; --\"", "\"x\"; DROP TABLE t; --\""},
        {"[Дом];`1`", "\"[Дом];`1`\"", "\"[Дом];`1`\""},
    };
    for (const TQuoteCase& c : cases) {
        EXPECT_EQ(QuoteIdentifier(c.Name), c.Identifier) << c.Name;
        EXPECT_EQ(QuotedText(c.Name), c.Text) << c.Name;
    }
}

} // namespace
