/*
 * Tests the addon library's error path against the AddonTest fixture's host objects.
 * RaiseM2Exception stores a message and a source with the host's error info and answers E_FAIL,
 * and GetEResultText reads them back as "message. [source]". Wrappers such as TM2GISDatabase turn
 * a failed host call into an EHResultError carrying that same text. M2SafeCall turns whatever a
 * callable throws into E_FAIL plus stored text, and passes a returned HRESULT through.
 */
#include "AddonLib/M2Addon.h"

#include "AddonLib/tests/AddonTestFixture.h"

namespace {

using M2AddonTest = AddonTest;

TEST_F(M2AddonTest, GetEResultTextIsMessageFullStopAndSourceInBrackets) {
    EXPECT_EQ(GetEResultText(), "");
    EXPECT_EQ(RaiseM2Exception("Нет слоя", "Импорт"), E_FAIL);
    EXPECT_EQ(GetEResultText(), "Нет слоя. [Импорт]");
    // With the error info cleared, the text reads empty, and raising still answers E_FAIL.
    SetM2ErrorInfo(nullptr);
    EXPECT_EQ(GetEResultText(), "");
    EXPECT_EQ(RaiseM2Exception("без хоста", "x"), E_FAIL);
}

TEST_F(M2AddonTest, RaiseM2ExceptionCutsBothTextsTo255Characters) {
    // Each "ж" takes two bytes in UTF-8, so the 300 letters are 600 bytes; Utf8Left(…, 255) keeps
    // 255 letters (510 bytes), so the cut counts characters, not bytes.
    std::string cyrillic;
    for (int i = 0; i < 300; ++i)
        cyrillic += "ж";
    RaiseM2Exception(cyrillic, cyrillic);
    TM2Text source{}, message{};
    ASSERT_EQ(FErrors->i_GetInfo(&source, &message), S_OK);
    EXPECT_EQ(message.Get(), Utf8Left(cyrillic, 255));
    EXPECT_EQ(source.Get(), Utf8Left(cyrillic, 255));
}

TEST_F(M2AddonTest, WrapperRaisesTheHostsOwnTextWhenACallFails) {
    const TM2GISDatabase database(FDatabase);
    EXPECT_EQ(database.GetLayerAttrs(FLayer).Name.Get(), "Участки");
    try {
        // The id "*" names no layer here, so the host call fails and the wrapper must throw.
        database.GetLayerAttrs(M2ID("*"));
        FAIL() << "a failed host call must raise";
    } catch (const EHResultError& e) {
        EXPECT_EQ(e.Result(), E_FAIL);
        // The exception carries the host's own stored text, in the "message. [source]" form, not
        // text made up by the wrapper.
        EXPECT_EQ(std::string(e.what()), ErrorText());
        EXPECT_NE(std::string(e.what()).find(". ["), std::string::npos);
    }
    // A TM2MapView made with no interface throws Exception when called.
    EXPECT_THROW(TM2MapView().Invalidate(), Exception);
}

TEST_F(M2AddonTest, WrappersReturnInterfacesAndEndOfWalkAsFalse) {
    const TM2MapObjects objects(FObjects);
    const TM2ID object = AddObject(Square(0, 0, 10));
    const TM2ShapeList shapes = objects.GetObjectShapeList(object);
    ASSERT_EQ(shapes.Count(), 1);
    EXPECT_TRUE(SameID(shapes.StyleIDs(0), FStyle));
    const TM2Contour contour = shapes.Contours(0);
    TM2ContourCommand command{};
    int commands = 0;
    // The walk stops when GetFirstCommand or GetNextCommand answers false; the square's commands
    // must match Count().
    for (bool more = contour.GetFirstCommand(command); more; more = contour.GetNextCommand(command))
        ++commands;
    EXPECT_EQ(commands, contour.Count());
    EXPECT_EQ(commands, 5);
    // An unset preference reads as std::nullopt.
    EXPECT_EQ(TM2Preferences(FManager.Query<IM2Preferences>()).GetString(kprUser, "нет"),
              std::nullopt);
}

TEST_F(M2AddonTest, SafeCallAnswersEFailForEveryKindOfThrownObject) {
    EXPECT_EQ(M2SafeCall("Источник", [] { throw Exception("Сбой"); }), E_FAIL);
    EXPECT_EQ(ErrorText(), "Сбой. [Источник]");
    // A thrown object that is not an exception gets the fixed kUnexpectedErrorText, with the same
    // source suffix.
    EXPECT_EQ(M2SafeCall("Источник", [] { throw 42; }), E_FAIL);
    EXPECT_EQ(ErrorText(), std::string(kUnexpectedErrorText) + ". [Источник]");
    EXPECT_EQ(M2SafeCall("Источник", [] { return S_FALSE; }), S_FALSE);
}

} // namespace
