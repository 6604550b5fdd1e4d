#pragma once
// Contours and shape lists of the add-on API. Both are plain containers
// detached from the store: the host makes them from stored geometry when an
// add-on reads an object, and reads any implementation of the interfaces back
// through their methods when an add-on adds or modifies one.

#include "Host/Model/HostSession.h"

#include <memory>
#include <vector>

class TContourObject : public TComObject<IM2Contour> {
public:
    TContourObject(std::shared_ptr<THostSession> session, std::vector<TM2ContourCommand> commands)
        : FSession(std::move(session)), FCommands(std::move(commands)) {}

    HRESULT i_GetFirstCommand(TM2ContourCommand* command) override;
    HRESULT i_GetNextCommand(TM2ContourCommand* command) override;
    HRESULT i_GetCommand(std::int32_t index, TM2ContourCommand* command) override;
    HRESULT i_GetCount(std::int32_t* count) override;
    HRESULT i_AddCommand(const TM2ContourCommand& command) override;
    HRESULT i_DeleteCommand(std::int32_t index) override;
    HRESULT i_Clear() override;
    HRESULT i_Clone(IM2Contour** copy) override;

    const std::vector<TM2ContourCommand>& Commands() const { return FCommands; }
    void SetCommands(std::vector<TM2ContourCommand> commands);

private:
    std::shared_ptr<THostSession> FSession;
    std::vector<TM2ContourCommand> FCommands;
    std::size_t FCursor = 0;
};

// Shapes hold their contours by reference: i_GetContour hands out the very
// contour that was added, so an add-on may edit it in place and then store
// the list with i_ModifyObject.
class TShapeListObject : public TComObject<IM2ShapeList> {
public:
    struct TShape {
        TComPtr<IM2Contour> Contour;
        TM2ID StyleID;
    };

    explicit TShapeListObject(std::shared_ptr<THostSession> session)
        : FSession(std::move(session)) {}

    HRESULT i_Add(std::int32_t position, IM2Contour* contour, const TM2ID& styleID) override;
    HRESULT i_GetCount(std::int32_t* count) override;
    HRESULT i_GetContour(std::int32_t index, IM2Contour** contour) override;
    HRESULT i_GetStyleID(std::int32_t index, TM2ID* styleID) override;
    HRESULT i_Insert(std::int32_t index, IM2Contour* contour, const TM2ID& styleID) override;
    HRESULT i_Delete(std::int32_t index) override;
    HRESULT i_Clear() override;

private:
    void InsertAt(std::size_t index, IM2Contour* contour, const TM2ID& styleID);

    std::shared_ptr<THostSession> FSession;
    std::vector<TShape> FShapes;
};

// Every command of a contour, read through its interface; raises EHostError
// when the contour reports a failure or an unknown command type.
std::vector<TM2ContourCommand> ReadCommands(IM2Contour& contour);
// Stored geometry from a shape list of any implementation.
TStoredShapes ReadShapes(IM2ShapeList& shapes);
// A new detached shape list holding copies of stored geometry.
TComPtr<IM2ShapeList> MakeShapeList(const std::shared_ptr<THostSession>& session,
                                    const TStoredShapes& shapes);
TStoredCommand ToStored(const TM2ContourCommand& command);
TM2ContourCommand ToM2(const TStoredCommand& command);
