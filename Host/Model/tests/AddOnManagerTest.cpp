/*
 * Tests the add-on manager object that the host fixture provides. They check that every host
 * interface is answered by one COM identity, that error info records and truncates the last
 * failure, and that preferences keep texts separately per scope.
 */
#include "Host/Model/tests/HostTestFixture.h"

namespace {

class AddOnManager : public HostTest {};

TEST_F(AddOnManager, OneObjectAnswersForEveryHostInterface) {
    const TComPtr<IUnknown> identity = FManager.Query<IUnknown>();
    auto sameObject = [&](auto pointer) {
        // Null counts as a mismatch. Identity is compared through the IUnknown each pointer gives
        // back.
        return pointer && pointer.template Query<IUnknown>().Get() == identity.Get();
    };
    EXPECT_TRUE(sameObject(FManager.Query<IM2ErrorInfo>()));
    EXPECT_TRUE(sameObject(FManager.Query<IM2GISDatabase>()));
    EXPECT_TRUE(sameObject(FManager.Query<IM2MapProject>()));
    EXPECT_TRUE(sameObject(FManager.Query<IM2MapObjects>()));
    EXPECT_TRUE(sameObject(FManager.Query<IM2MapView>()));
    EXPECT_TRUE(sameObject(FManager.Query<IM2GeometryLib>()));
    EXPECT_TRUE(sameObject(FManager.Query<IM2Preferences>()));
    EXPECT_TRUE(sameObject(FDatabase.Query<IM2AddOnManager>()));
    // An interface the manager does not implement must not be offered.
    EXPECT_FALSE(FManager.Query<IM2Contour>());
}

TEST_F(AddOnManager, ErrorInfoReadsMessageAndSourceOfTheLastFailure) {
    TM2Text source{}, message{};
    // Before any failure, GetInfo answers S_FALSE.
    EXPECT_EQ(FErrors->i_GetInfo(&source, &message), S_FALSE) << "no failure yet";
    TM2MapAttrs map{};
    EXPECT_EQ(FDatabase->i_GetMapAttrs(M2ID("*"), &map), E_FAIL);
    // The failing method's interface and name become the source, shown in brackets after the
    // message.
    EXPECT_EQ(ErrorText(), "неверный идентификатор карты \"*\". [IM2GISDatabase.GetMapAttrs]");

    source.Set("Модуль");
    // The 300-character message comes back cut to 255 characters, with the set source appended.
    message.Set(std::string(300, 'x'));
    ASSERT_EQ(FErrors->i_SetInfo(source, message), S_OK);
    EXPECT_EQ(ErrorText(), std::string(255, 'x') + ". [Модуль]") << "texts are cut at 255";
}

TEST_F(AddOnManager, PreferencesKeepTextsByScopeAndKey) {
    auto prefs = FManager.Query<IM2Preferences>();
    ASSERT_EQ(prefs->i_SetString(kprUser, "Trace.TraceWidth", "3"), S_OK);
    TComPtr<TComMemoryStream> value = MakeComObject<TComMemoryStream>();
    ASSERT_EQ(prefs->i_GetString(kprUser, "Trace.TraceWidth", value.Get()), S_OK);
    EXPECT_EQ(std::string(value->Bytes().begin(), value->Bytes().end()), "3");
    TComPtr<TComMemoryStream> other = MakeComObject<TComMemoryStream>();
    // The same key read under the global scope finds nothing, so the user scope value is not
    // visible there.
    EXPECT_EQ(prefs->i_GetString(kprGlobal, "Trace.TraceWidth", other.Get()), S_FALSE);
}

} // namespace
