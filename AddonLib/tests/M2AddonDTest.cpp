/*
 * Tests the COM-style wrappers for macro lists, context-macro lists, map editors and drawing
 * command records. Lists come from factory functions and are read back through their raw
 * interface, whose i_ methods return S_OK or E_FAIL. On failure they leave error text that
 * ErrorText() reads through the fixture's error info. Lifetimes are checked by the module's
 * live-object count and by an editor that counts its own destruction.
 */
#include "AddonLib/M2AddonD.h"

#include "AddonLib/tests/AddonTestFixture.h"
#include "Platform/ComServer.h"

#include <cstring>

namespace {

using M2AddonDTest = AddonTest;

// The name follows the command, so records differ in more than the number.
TM2MacroAttrs Macro(std::int32_t command) {
    TM2MacroAttrs item{};
    item.Command = command;
    item.Name.Set("Команда " + std::to_string(command));
    return item;
}

// Reads through the raw interface in index order, so the interface's own count and item access are
// what get tested.
std::vector<std::int32_t> Commands(IM2MacroAttrsList& list) {
    std::int32_t count = 0;
    EXPECT_EQ(list.i_GetCount(&count), S_OK);
    std::vector<std::int32_t> commands;
    for (std::int32_t i = 0; i < count; ++i) {
        TM2MacroAttrs item{};
        EXPECT_EQ(list.i_GetItem(i, &item), S_OK);
        commands.push_back(item.Command);
    }
    return commands;
}

TEST_F(M2AddonDTest, AddPlacesEntriesByIndex) {
    struct TCase {
        std::int32_t index;
        std::vector<std::int32_t> after; // list 1, 2 plus entry 9
    };
    // Index -1 and an index equal to the count both append, while 0 and 1 insert before the entry
    // at that index. For example, index 1 on list 1, 2 gives 1, 9, 2.
    const TCase cases[] = {{-1, {1, 2, 9}}, {2, {1, 2, 9}}, {0, {9, 1, 2}}, {1, {1, 9, 2}}};
    for (const TCase& c : cases) {
        const TM2MacroAttrsList list = NewMacroAttrsList();
        list.Add(Macro(1));
        list.Add(Macro(2));
        ASSERT_EQ(list.OleObject->i_Add(c.index, Macro(9)), S_OK);
        EXPECT_EQ(Commands(*list.OleObject), c.after) << "index " << c.index;
    }
    const TM2MacroAttrsList list = NewMacroAttrsList();
    // On an empty list, index 1 is past the end, so the call fails and adds nothing.
    EXPECT_EQ(list.OleObject->i_Add(1, Macro(9)), E_FAIL);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(M2AddonDTest, GetItemCopiesTheWholeRecord) {
    const TM2MacroAttrsList list = NewMacroAttrsList();
    TM2MacroAttrs item = Macro(5);
    item.MenuPath.Set("С&ервис\\Трассировка");
    item.Bitmap = 77;
    list.Add(item);
    const TM2MacroAttrs read = list.Items(0);
    // A byte comparison of the whole record covers every field, including MenuPath and Bitmap.
    EXPECT_EQ(std::memcmp(&read, &item, sizeof item), 0);
}

TEST_F(M2AddonDTest, BadPositionFailsWithTheIndexErrorAndTheListsSource) {
    TM2MacroAttrs item{};
    EXPECT_EQ(NewMacroAttrsList().OleObject->i_GetItem(0, &item), E_FAIL);
    // The error text is the index message followed by the list's own name in brackets. Both 0 on
    // an empty list and -1 are out of range.
    EXPECT_EQ(ErrorText(), ListIndexErrorText(0) + ". [Список макросов]");
    TM2ContextMacroAttrs context{};
    EXPECT_EQ(NewContextMacroAttrsList().OleObject->i_GetItem(-1, &context), E_FAIL);
    EXPECT_EQ(ErrorText(), ListIndexErrorText(-1) + ". [Список контекстных макросов]");
}

TEST_F(M2AddonDTest, ClearEmptiesAndTheListLivesByReferenceCounting) {
    // While its wrapper is in scope the list counts as one live object. Clear empties the list but
    // does not free it.
    const int liveBefore = TComServer::Module().ObjectCount();
    {
        const TM2ContextMacroAttrsList list = NewContextMacroAttrsList();
        list.Add(M2ContextMacro(3, "Удалить", 0, false));
        list.Add(M2ContextSeparator());
        // A context macro built with false reads back with State 1, and the separator's name is
        // "-".
        EXPECT_EQ(list.Items(0).State, 1);
        EXPECT_EQ(list.Items(1).Name.Get(), "-");
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(TComServer::Module().ObjectCount(), liveBefore + 1);
    }
    // Leaving the scope drops the wrapper's last reference, which frees the list.
    EXPECT_EQ(TComServer::Module().ObjectCount(), liveBefore);
}

// Records what reaches it and how often it is destroyed.
class TProbeEditor : public TM2CustomEditor {
public:
    explicit TProbeEditor(int* destroyed) : FDestroyed(destroyed) {}
    ~TProbeEditor() override { ++*FDestroyed; }

    // The four values go into one vector so a test can compare them all at once.
    void MouseDown(std::int32_t button, std::int32_t shift, TPoint mouse) override {
        FLastDown = {button, shift, mouse.X, mouse.Y};
    }
    // KeyDown throws an Exception and Timer throws a non-Exception value, so both kinds of failure
    // are seen crossing the interface.
    void KeyDown(std::uint16_t, std::int32_t) override { throw Exception("Нельзя"); }
    void Timer() override { throw "not an exception of ours"; }

    std::vector<std::int32_t> FLastDown;

private:
    int* FDestroyed;
};

TEST_F(M2AddonDTest, TheViewsLastReleaseDestroysTheEditorExactlyOnce) {
    int destroyed = 0;
    const int liveBefore = TComServer::Module().ObjectCount();
    auto* editor = new TProbeEditor(&destroyed);
    TM2MapView(FView).AddEditor(editor->IEditor());
    // Once the creator's reference is dropped the view holds the only one, so removing the editor
    // destroys it exactly once and the live count returns to its start.
    editor->ReleaseCreatorReference();
    EXPECT_EQ(destroyed, 0);

    ASSERT_EQ(FView->i_RemoveEditor(editor->IEditor().OleObject.Get()), S_OK);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(TComServer::Module().ObjectCount(), liveBefore);
}

TEST_F(M2AddonDTest, EditorCallsReachTheEditorAndFailuresStayInside) {
    int destroyed = 0;
    auto* editor = new TProbeEditor(&destroyed);
    TComPtr<IM2Editor> host(editor->IEditor().OleObject);
    editor->ReleaseCreatorReference();

    std::int32_t options = 0;
    EXPECT_EQ(host->i_GetEditorOptions(&options), S_OK);
    EXPECT_EQ(options, 4);
    EXPECT_EQ(host->i_MouseDown(kmbRight, kssShift, TPoint{12, -3}), S_OK);
    EXPECT_EQ(editor->FLastDown, (std::vector<std::int32_t>{kmbRight, kssShift, 12, -3}));
    // Failures stay inside the call. An Exception gives E_FAIL with its message plus the editor's
    // source in brackets, and any other thrown value gives the generic unexpected-error text.
    EXPECT_EQ(host->i_KeyDown(13, 0), E_FAIL);
    EXPECT_EQ(ErrorText(), "Нельзя. [Редактор карты]");
    EXPECT_EQ(host->i_Timer(), E_FAIL);
    EXPECT_EQ(ErrorText(), std::string(kUnexpectedErrorText) + ". [Редактор карты]");

    TComPtr<IM2ContextMacroAttrsList> menu;
    // The default context menu is an empty list, not a null pointer.
    ASSERT_EQ(host->i_GetContextMacroList(menu.Put(), TPoint{0, 0}), S_OK);
    ASSERT_TRUE(menu);
    std::int32_t count = -1;
    EXPECT_EQ(menu->i_GetCount(&count), S_OK);
    EXPECT_EQ(count, 0);

    // host held the last reference, so resetting it destroys the editor.
    host.Reset();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(M2AddonDTest, RecordFunctionsBuildHostCommands) {
    const TM2Point p = M2Point(1.5, -2);
    EXPECT_TRUE(M2PointIsEqual(p, TM2Point{1.5, -2}));
    // Equality is exact, so a difference of 1e-7 in Y makes the points unequal.
    EXPECT_FALSE(M2PointIsEqual(p, TM2Point{1.5, -2.0000001}));
    EXPECT_EQ(M2MoveToCommand(p).CommandType, 1);
    EXPECT_EQ(M2LineToCommand(p).CommandType, 2);
    EXPECT_EQ(M2LineToCommand(p).Point().Y, -2);
    EXPECT_EQ(M2CloseByLineCommand().CommandType, 4);
}

} // namespace
