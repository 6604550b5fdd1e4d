/*
 * Checks that an id is written as a kind letter followed by its key and parses back to the same
 * key, and that parsing refuses every text not shaped exactly that way for the given kind.
 */
#include "Host/Store/StoreIds.h"

#include <gtest/gtest.h>

namespace {

TEST(StoreIds, FormatAndParseRoundTrip) {
    EXPECT_EQ(FormatId(TIdKind::ikLayer, 12), "L12");
    EXPECT_EQ(ParseId(TIdKind::ikLayer, "L12"), 12);
    EXPECT_EQ(ParseId(TIdKind::ikObject, FormatId(TIdKind::ikObject, 99999999999999)),
              99999999999999);
    EXPECT_EQ(IdKind("S7"), TIdKind::ikStyle);
}

TEST(StoreIds, RejectsEverythingThatIsNotAnIdOfTheKind) {
    // Each entry breaks one rule: empty, a wrong or small letter, no digits, zero, a leading zero,
    // a sign, blanks around it, trailing junk, or more digits than the parser takes.
    const char* const notLayers[] = {"",
                                     "*",
                                     "0",
                                     "L",
                                     "L0",
                                     "L012",
                                     "L-1",
                                     "L+1",
                                     " L1",
                                     "L1 ",
                                     "l1",
                                     "M1",
                                     "L1234567890123456",
                                     "L12x"};
    for (const char* text : notLayers)
        EXPECT_FALSE(ParseId(TIdKind::ikLayer, text)) << text;
    EXPECT_FALSE(IdKind("*"));
    EXPECT_FALSE(IdKind("X12"));
}

} // namespace
