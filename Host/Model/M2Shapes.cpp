/*
 * Keeps contours and shape lists as in-memory vectors and converts between them and stored
 * geometry. TContourObject walks its commands with a cursor that i_GetFirstCommand resets and
 * i_GetNextCommand advances. TShapeListObject pairs contour pointers with style IDs. ReadCommands
 * and ReadShapes read any implementation through the interfaces alone, validating every command
 * type, while MakeShapeList builds fresh contour objects from stored commands and appends them in
 * stored order.
 */
#include "Host/Model/M2Shapes.h"

namespace {

// Types are checked both when a command is added to a contour and when one is converted to stored
// form, so an unknown type reaches neither.
void CheckCommand(const TM2ContourCommand& command) {
    if (!IsValidCommandType(command.CommandType))
        throw EHostError("неизвестный тип команды контура " +
                         std::to_string(static_cast<int>(command.CommandType)));
}

} // namespace

// ---- TContourObject ---------------------------------------------------------

void TContourObject::SetCommands(std::vector<TM2ContourCommand> commands) {
    FCommands = std::move(commands);
    // The cursor restarts, so the next i_GetNextCommand begins at the first new command.
    FCursor = 0;
}

HRESULT TContourObject::i_GetFirstCommand(TM2ContourCommand* command) {
    // Rewinds, then reads as i_GetNextCommand does, so an empty contour returns S_FALSE at once.
    FCursor = 0;
    return i_GetNextCommand(command);
}

HRESULT TContourObject::i_GetNextCommand(TM2ContourCommand* command) {
    return FSession->Call("IM2Contour.GetNextCommand", [&]() -> HRESULT {
        // The output is zeroed before the bounds test, so past the end the caller gets an empty
        // command along with S_FALSE.
        TM2ContourCommand& out = Out(command) = TM2ContourCommand{};
        if (FCursor >= FCommands.size()) return S_FALSE;
        out = FCommands[FCursor++];
        return S_OK;
    });
}

HRESULT TContourObject::i_GetCommand(std::int32_t index, TM2ContourCommand* command) {
    return FSession->Call("IM2Contour.GetCommand",
                          [&] { Out(command) = FCommands[CheckedIndex(index, FCommands.size())]; });
}

HRESULT TContourObject::i_GetCount(std::int32_t* count) {
    return FSession->Call("IM2Contour.GetCount",
                          [&] { Out(count) = static_cast<std::int32_t>(FCommands.size()); });
}

HRESULT TContourObject::i_AddCommand(const TM2ContourCommand& command) {
    return FSession->Call("IM2Contour.AddCommand", [&] {
        CheckCommand(command);
        // Adding does not move the cursor; a walk in progress reaches the new command once it gets
        // to the end.
        FCommands.push_back(command);
    });
}

HRESULT TContourObject::i_DeleteCommand(std::int32_t index) {
    return FSession->Call("IM2Contour.DeleteCommand", [&] {
        FCommands.erase(FCommands.begin() +
                        static_cast<std::ptrdiff_t>(CheckedIndex(index, FCommands.size())));
    });
}

HRESULT TContourObject::i_Clear() {
    // Runs outside the session call wrapper; the cursor is rewound together with the clear.
    FCommands.clear();
    FCursor = 0;
    return S_OK;
}

HRESULT TContourObject::i_Clone(IM2Contour** copy) {
    return FSession->Call("IM2Contour.Clone", [&] {
        Out(copy) = nullptr;
        *copy = MakeComObject<TContourObject>(FSession, FCommands).Detach();
    });
}

// ---- TShapeListObject -------------------------------------------------------

void TShapeListObject::InsertAt(std::size_t index, IM2Contour* contour, const TM2ID& styleID) {
    if (!contour) throw EHostError("нет контура");
    // An index equal to the size appends; callers pass only values from 0 to the size.
    FShapes.insert(FShapes.begin() + static_cast<std::ptrdiff_t>(index),
                   TShape{TComPtr<IM2Contour>(contour), styleID});
}

HRESULT TShapeListObject::i_Add(std::int32_t position, IM2Contour* contour, const TM2ID& styleID) {
    return FSession->Call("IM2ShapeList.Add", [&] {
        // Both -1 and the current size mean append. Any other position goes through CheckedIndex
        // against the current size, and the contour is inserted before that shape.
        const bool append = position == -1 || position == static_cast<std::int32_t>(FShapes.size());
        InsertAt(append ? FShapes.size() : CheckedIndex(position, FShapes.size()), contour,
                 styleID);
    });
}

HRESULT TShapeListObject::i_GetCount(std::int32_t* count) {
    return FSession->Call("IM2ShapeList.GetCount",
                          [&] { Out(count) = static_cast<std::int32_t>(FShapes.size()); });
}

HRESULT TShapeListObject::i_GetContour(std::int32_t index, IM2Contour** contour) {
    return FSession->Call("IM2ShapeList.GetContour", [&] {
        Out(contour) = nullptr;
        *contour =
            TComPtr<IM2Contour>(FShapes[CheckedIndex(index, FShapes.size())].Contour).Detach();
    });
}

HRESULT TShapeListObject::i_GetStyleID(std::int32_t index, TM2ID* styleID) {
    return FSession->Call("IM2ShapeList.GetStyleID", [&] {
        Out(styleID) = FShapes[CheckedIndex(index, FShapes.size())].StyleID;
    });
}

HRESULT TShapeListObject::i_Insert(std::int32_t index, IM2Contour* contour, const TM2ID& styleID) {
    return FSession->Call("IM2ShapeList.Insert", [&] {
        // Unlike i_Add, only the size means append; -1 goes to CheckedIndex.
        const bool append = index == static_cast<std::int32_t>(FShapes.size());
        InsertAt(append ? FShapes.size() : CheckedIndex(index, FShapes.size()), contour, styleID);
    });
}

HRESULT TShapeListObject::i_Delete(std::int32_t index) {
    return FSession->Call("IM2ShapeList.Delete", [&] {
        FShapes.erase(FShapes.begin() +
                      static_cast<std::ptrdiff_t>(CheckedIndex(index, FShapes.size())));
    });
}

HRESULT TShapeListObject::i_Clear() {
    FShapes.clear();
    return S_OK;
}

// ---- Conversions ------------------------------------------------------------

TStoredCommand ToStored(const TM2ContourCommand& c) {
    // Validated first, so an unknown type is never cast into the stored enum.
    CheckCommand(c);
    const TM2Point p = c.Point();
    return {static_cast<TStoredCommandType>(c.CommandType), p.X, p.Y, c.Convexity()};
}

TM2ContourCommand ToM2(const TStoredCommand& c) {
    // Each stored type has a case; a value outside them falls through to the throw.
    switch (c.Type) {
    case TStoredCommandType::scMoveTo:
        return TM2ContourCommand::MoveTo({c.X, c.Y});
    case TStoredCommandType::scLineTo:
        return TM2ContourCommand::LineTo({c.X, c.Y});
    case TStoredCommandType::scArcTo:
        return TM2ContourCommand::ArcTo({c.X, c.Y}, c.Convexity);
    case TStoredCommandType::scCloseByLine:
        return TM2ContourCommand::CloseByLine();
    case TStoredCommandType::scCloseByArc:
        return TM2ContourCommand::CloseByArc(c.Convexity);
    }
    throw EHostError("неизвестный тип команды контура");
}

namespace {

// Calls `take` with each command of the contour, in order, after a first
// call with their count when the contour tells it (for reserving).
template <class F, class R>
void VisitCommands(IM2Contour& contour, R&& reserve, F&& take) {
    std::int32_t count = 0;
    // The count is only a reserve hint. A failed or non-positive count skips reserving, and the
    // walk still runs.
    if (SUCCEEDED(contour.i_GetCount(&count)) && count > 0)
        reserve(static_cast<std::size_t>(count));
    TM2ContourCommand command{};
    // The walk stops only on S_FALSE. Any other success code is taken as a command, and any
    // failure throws.
    for (HRESULT hr = contour.i_GetFirstCommand(&command); hr != S_FALSE;
         hr = contour.i_GetNextCommand(&command)) {
        if (FAILED(hr)) throw EHostError("контур не читается");
        take(command);
    }
}

} // namespace

std::vector<TM2ContourCommand> ReadCommands(IM2Contour& contour) {
    std::vector<TM2ContourCommand> commands;
    VisitCommands(
        contour, [&](std::size_t count) { commands.reserve(count); },
        [&](const TM2ContourCommand& command) {
            // An unknown type fails the whole read instead of being dropped.
            CheckCommand(command);
            commands.push_back(command);
        });
    return commands;
}

TStoredShapes ReadShapes(IM2ShapeList& shapes) {
    std::int32_t count = 0;
    if (FAILED(shapes.i_GetCount(&count))) throw EHostError("список форм не читается");
    TStoredShapes stored;
    // A negative count reserves nothing and the loop does not run, giving an empty result.
    stored.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 0; i < count; ++i) {
        TComPtr<IM2Contour> contour;
        TM2ID style{};
        // A null contour returned with a success code is treated as a failure too.
        if (FAILED(shapes.i_GetContour(i, contour.Put())) || !contour ||
            FAILED(shapes.i_GetStyleID(i, &style)))
            throw EHostError("форма " + std::to_string(i) + " не читается");
        // Emplaced before its commands are read, so they fill the shape in place. ToStored throws
        // on an unknown type, which ends the whole read.
        TStoredShape& shape = stored.emplace_back();
        shape.StyleKey = KeyOf(TIdKind::ikStyle, style);
        VisitCommands(
            *contour, [&](std::size_t n) { shape.Commands.reserve(n); },
            [&](const TM2ContourCommand& command) { shape.Commands.push_back(ToStored(command)); });
    }
    return stored;
}

TComPtr<IM2ShapeList> MakeShapeList(const std::shared_ptr<THostSession>& session,
                                    const TStoredShapes& shapes) {
    TComPtr<TShapeListObject> list = MakeComObject<TShapeListObject>(session);
    for (const TStoredShape& shape : shapes) {
        std::vector<TM2ContourCommand> commands;
        commands.reserve(shape.Commands.size());
        for (const TStoredCommand& command : shape.Commands)
            commands.push_back(ToM2(command));
        TComPtr<IM2Contour> contour(MakeComObject<TContourObject>(session, std::move(commands)));
        // -1 appends, so shapes keep their stored order; style keys become IDs again through IdOf.
        list->i_Add(-1, contour.Get(), IdOf(TIdKind::ikStyle, shape.StyleKey));
    }
    return TComPtr<IM2ShapeList>(list.Get());
}
