/*
 * Checks the message and dialog services. It covers the pure helpers for line breaks, button texts
 * and file filters, then the boxes that ShowMessage, ShowException and AskQuestion produce. Most
 * tests answer through the scripted services behind Messages and Dialogs, which hand out planned
 * results in order and record each request. Two tests swap in the real Qt box with
 * SetMessageService(nullptr), let the FModals driver answer it, and then put the script back.
 */
#include "AddonLib/Ui/MessageService.h"

#include "AddonLib/Ui/DialogService.h"
#include "AddonLib/Ui/tests/UiTestFixture.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace {

class MessageServiceTest : public UiTest {};

TEST(LineBreaks, CrLfAndLfCrAreOneBreak) {
    // Each \r\n or \n\r pair becomes one \n and a lone \r becomes \n, so "a\r\n\r\nb" keeps
    // exactly two breaks.
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb", "a\nb"},       {"a\n\rb", "a\nb"},   {"a\nb", "a\nb"}, {"a\rb", "a\nb"},
        {"a\r\n\r\nb", "a\n\nb"}, {"a\n\nb", "a\n\nb"}, {"a\r\n", "a\n"}, {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(NormalizeLineBreaks(text), expected) << text;
}

TEST(ButtonTexts, RussianUnlessTheWindowWritesLatinOk) {
    // Texts come in button order, and the Latin OK appears only when the second argument is true.
    EXPECT_EQ(ButtonTexts(TMsgButtons::mbYesNoCancel),
              (std::vector<std::string>{"Да", "Нет", "Отмена"}));
    EXPECT_EQ(ButtonTexts(TMsgButtons::mbOkCancel), (std::vector<std::string>{"ОК", "Отмена"}));
    EXPECT_EQ(ButtonTexts(TMsgButtons::mbOk, true), std::vector<std::string>{"OK"});
    EXPECT_NE(ButtonTexts(TMsgButtons::mbOk)[0], "OK"); // Cyrillic О and К
}

TEST(FileFilters, PairsBecomeQtFilters) {
    // Filters are label|mask pairs. Masks split on ';' are joined with spaces, pairs are joined
    // with ';;', and *.* becomes *. The bracketed part of a label is replaced by its masks, or the
    // masks are appended when there is none; a label without a mask gets (*).
    const std::pair<std::string, std::string> cases[] = {
        {"Файлы DXF (*.dxf)|*.dxf", "Файлы DXF (*.dxf)"},
        {"MIF (*.mif)|*.mif;*.MIF|Все файлы (*.*)|*.*", "MIF (*.mif *.MIF);;Все файлы (*)"},
        {"Схемы|*.exm", "Схемы (*.exm)"},
        {"Без маски", "Без маски (*)"},
        {"", ""},
    };
    for (const auto& [filter, expected] : cases)
        EXPECT_EQ(QtFileFilter(filter), expected) << filter;
}

TEST_F(MessageServiceTest, BoxesCarryTheApplicationTitleOrTheirCaption) {
    // Three answers for three boxes; the two Ok answers are taken by ShowMessage and
    // ShowException.
    Messages().Plan(TMsgResult::mrOk);
    Messages().Plan(TMsgResult::mrOk);
    Messages().Plan(TMsgResult::mrNo);
    ShowMessage("Готово");
    ShowException(Exception("Файл не найден"));
    EXPECT_EQ(AskQuestion("Предупреждение", "Продолжить?", TMsgButtons::mbYesNo, TMsgResult::mrNo),
              TMsgResult::mrNo);

    const auto& shown = Messages().Shown();
    ASSERT_EQ(shown.size(), 3u);
    // A box without its own caption carries the application title.
    EXPECT_EQ(shown[0].Box.Caption, "Terrim ГИС");
    EXPECT_EQ(shown[0].Box.Text, "Готово");
    EXPECT_EQ(shown[1].Box.Caption, "Terrim ГИС");
    EXPECT_EQ(shown[1].Box.Icon, TMsgIcon::miError);
    EXPECT_EQ(shown[1].Box.Text, "Файл не найден");
    EXPECT_EQ(shown[2].Box.Caption, "Предупреждение");
    EXPECT_EQ(shown[2].Box.Buttons, TMsgButtons::mbYesNo);
    EXPECT_EQ(shown[2].Box.Default, TMsgResult::mrNo);
}

TEST_F(MessageServiceTest, TheQtBoxShowsRussianButtonsTheDefaultAndOneLineBreak) {
    // SetMessageService returns the service it replaced, here the script, which is put back after
    // the question so it serves later steps.
    auto script = SetMessageService(nullptr);
    QString text;
    QStringList buttons;
    QString deflt;
    // The driver receives the QMessageBox once it turns modal, records its text, buttons and
    // default, then answers Да.
    FModals->Expect([&](QWidget& window) {
        auto& box = dynamic_cast<QMessageBox&>(window);
        text = box.text();
        for (QAbstractButton* button : box.buttons())
            buttons << button->text();
        deflt = box.defaultButton() ? box.defaultButton()->text() : QString();
        FindButton(box, "Да")->click();
    });
    const TMsgResult answer =
        AskQuestion("Вопрос", "Первая\r\nвторая", TMsgButtons::mbYesNoCancel, TMsgResult::mrNo);
    SetMessageService(std::move(script));

    EXPECT_EQ(answer, TMsgResult::mrYes);
    EXPECT_EQ(text, "Первая\nвторая");
    // Sorted so the check does not depend on the order in which the box lists its buttons.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Да", "Нет", "Отмена"}));
    // The default button is the one for mrNo, the result passed as the default.
    EXPECT_EQ(deflt, "Нет");
}

TEST_F(MessageServiceTest, ClosingTheQtBoxAnswersCancelElseNo) {
    auto script = SetMessageService(nullptr);
    // Closing the window answers Cancel when that button exists and No otherwise, whatever default
    // was asked for.
    FModals->Expect([](QWidget& window) { window.close(); });
    FModals->Expect([](QWidget& window) { window.close(); });
    const TMsgResult withCancel =
        AskQuestion("В", "Т", TMsgButtons::mbYesNoCancel, TMsgResult::mrYes);
    const TMsgResult withoutCancel = AskQuestion("В", "Т", TMsgButtons::mbYesNo, TMsgResult::mrYes);
    SetMessageService(std::move(script));
    EXPECT_EQ(withCancel, TMsgResult::mrCancel);
    EXPECT_EQ(withoutCancel, TMsgResult::mrNo);
}

TEST_F(MessageServiceTest, ScriptedDialogsRecordRequestsAndAnswerFromThePlan) {
    // Three answers for the three dialogs that take one. The clipboard calls consume none and are
    // not recorded, which is why only three requests appear.
    Dialogs().Plan("/tmp/a.dxf");
    Dialogs().Plan(std::nullopt);
    Dialogs().Plan("новое имя");
    TFileDialogRequest open;
    open.Caption = "Открыть";
    open.Filter = "DXF (*.dxf)|*.dxf";
    EXPECT_EQ(DialogService().OpenFile(open), "/tmp/a.dxf");
    EXPECT_EQ(DialogService().SaveFile(open), std::nullopt);
    EXPECT_EQ(DialogService().InputBox({"Файл уже существует", "Введите новое имя файла", "a"}),
              "новое имя");
    DialogService().SetClipboardText("текст");
    EXPECT_EQ(DialogService().ClipboardText(), "текст");

    const auto& requests = Dialogs().Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].Kind, TDialogKind::dkOpenFile);
    // A request's Text holds the filter for file dialogs and the prompt for the input box.
    EXPECT_EQ(requests[0].Text, "DXF (*.dxf)|*.dxf");
    EXPECT_EQ(requests[1].Kind, TDialogKind::dkSaveFile);
    EXPECT_EQ(requests[2].Text, "Введите новое имя файла");
}

} // namespace
