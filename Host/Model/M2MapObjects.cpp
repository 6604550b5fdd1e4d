/*
 * Implements the map-objects interface over the store. It creates empty contours and shape lists;
 * it adds, reads, modifies and deletes objects; and it searches by rectangle or point. Object ids
 * cross the boundary through KeyOf and IdOf with a TIdKind. Table data is converted between the
 * add-on's variant cells and the store's SQL values in both directions. A read of table data is
 * built in a buffer kept in FObjectData, so the arrays handed out outlive the call until the next
 * read.
 */
#include "Host/Model/M2MapObjects.h"

#include "Host/Model/M2Lists.h"
#include "Host/Model/M2Shapes.h"

#include <cmath>
#include <limits>

namespace {

// A cell handed in, as the store keeps it. Text is copied: the add-on frees
// its arrays once the call returns.
TSqlValue FromVariant(const TM2Variant& v) {
    // Integer kinds are widened to int64, VT_ERROR keeps its scode as a number, and a boolean
    // becomes 0 or 1 whatever nonzero value carried truth. Dates stay doubles, and currency is
    // divided back by kCurrencyScale. Any other vt throws.
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return std::monostate{};
    case VT_I2:
        return std::int64_t{v.iVal};
    case VT_I4:
        return std::int64_t{v.lVal};
    case VT_ERROR:
        return std::int64_t{v.scode};
    case VT_R8:
        return v.dblVal;
    case VT_DATE:
        return v.dateVal;
    case VT_CY:
        return static_cast<double>(v.cyVal) / kCurrencyScale;
    case VT_BOOL:
        return std::int64_t{v.boolVal != 0};
    case VT_BSTR:
        // A null string pointer is stored as NULL, not as empty text.
        return v.strVal ? TSqlValue(std::string(v.strVal)) : TSqlValue(std::monostate{});
    }
    throw EHostError("неизвестный тип значения " + std::to_string(static_cast<int>(v.vt)));
}

std::string FieldName(const TM2Variant& v) {
    // Field names must be non-null text; anything else, including a NULL cell, refuses the whole
    // write.
    if (v.vt != VT_BSTR || !v.strVal) throw EHostError("имя поля не является текстом");
    return v.strVal;
}

// A stored value as a cell of the field's type.
TM2Variant ToVariant(const TSqlValue& value, THostDataType type, std::deque<std::string>& texts) {
    // Blobs have no variant form here and come out as NULL. A text cell points into the caller's
    // deque, whose emplace_back leaves earlier strings in place, so pointers from earlier cells
    // stay valid as later ones are added.
    TM2Variant v{};
    if (std::holds_alternative<std::monostate>(value) ||
        std::holds_alternative<std::vector<std::uint8_t>>(value)) {
        v.vt = VT_NULL;
        return v;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        v.vt = VT_BSTR;
        v.strVal = texts.emplace_back(*text).c_str();
        return v;
    }
    const double number = std::holds_alternative<double>(value)
                              ? std::get<double>(value)
                              : static_cast<double>(std::get<std::int64_t>(value));
    switch (type) {
    case kdtBoolean:
        // True is -1, following the VARIANT_BOOL convention.
        v.vt = VT_BOOL, v.boolVal = number != 0 ? -1 : 0;
        break;
    case kdtDate:
    case kdtTime:
    case kdtDateTime:
        v.vt = VT_DATE, v.dateVal = number;
        break;
    case kdtCurrency:
        // The scaled amount is rounded to the nearest whole unit, so any fraction below one scale
        // unit is lost.
        v.vt = VT_CY, v.cyVal = static_cast<std::int64_t>(std::llround(number * kCurrencyScale));
        break;
    case kdtSmallInt:
    case kdtInteger:
        // An integer field gives VT_I4 only for a stored integer whose magnitude fits int32. A
        // stored real, or 3000000000, falls through to VT_R8, and so does -2147483648, whose
        // magnitude exceeds the int32 maximum.
        if (std::holds_alternative<std::int64_t>(value) &&
            std::abs(number) <= std::numeric_limits<std::int32_t>::max()) {
            v.vt = VT_I4, v.lVal = static_cast<std::int32_t>(std::get<std::int64_t>(value));
            break;
        }
        [[fallthrough]];
    default:
        v.vt = VT_R8, v.dblVal = number;
        break;
    }
    return v;
}

void CheckCount(std::int32_t count, const char* what) {
    if (count < 0) throw EHostError(std::string("отрицательное число ") + what);
}

} // namespace

HRESULT TMapObjectsImpl::i_CreateContour(IM2Contour** contour) {
    return Session().Call("IM2MapObjects.CreateContour", [&] {
        Hand(contour, TComPtr<IM2Contour>(MakeComObject<TContourObject>(
                          SharedSession(), std::vector<TM2ContourCommand>{})));
    });
}

HRESULT TMapObjectsImpl::i_CreateShapeList(IM2ShapeList** shapes) {
    return Session().Call("IM2MapObjects.CreateShapeList", [&] {
        Hand(shapes, TComPtr<IM2ShapeList>(MakeComObject<TShapeListObject>(SharedSession())));
    });
}

HRESULT TMapObjectsImpl::i_AddObject(const TM2ID& layerID, IM2ShapeList* shapes, TM2ID* objectID) {
    return Session().Call("IM2MapObjects.AddObject", [&] {
        // Cleared first, so a failure leaves the caller with kNoID rather than a stale id.
        Out(objectID) = kNoID;
        const TKey object =
            Store().AddObject(KeyOf(TIdKind::ikLayer, layerID), ReadShapes(Out(shapes)));
        *objectID = IdOf(TIdKind::ikObject, object);
    });
}

HRESULT TMapObjectsImpl::i_GetObjectShapeList(const TM2ID& objectID, IM2ShapeList** shapes) {
    return Session().Call("IM2MapObjects.GetObjectShapeList", [&] {
        Hand(shapes, MakeShapeList(SharedSession(),
                                   Store().ObjectShapes(KeyOf(TIdKind::ikObject, objectID))));
    });
}

HRESULT TMapObjectsImpl::i_GetObjectLayerID(const TM2ID& objectID, TM2ID* layerID) {
    return Session().Call("IM2MapObjects.GetObjectLayerID", [&] {
        Out(layerID) =
            IdOf(TIdKind::ikLayer, Store().ObjectLayer(KeyOf(TIdKind::ikObject, objectID)));
    });
}

HRESULT TMapObjectsImpl::i_GetObjectBounds(const TM2ID& objectID, TM2Rect* bounds) {
    return Session().Call("IM2MapObjects.GetObjectBounds", [&] {
        // An object without geometry has no bounds, and this is an error rather than an empty
        // rectangle.
        const std::optional<TBounds> box = Store().ObjectBounds(KeyOf(TIdKind::ikObject, objectID));
        if (!box) throw EHostError("у объекта \"" + IdText(objectID) + "\" нет геометрии");
        Out(bounds) = ToRect(*box);
    });
}

HRESULT TMapObjectsImpl::i_GetObjectData(const TM2ID& objectID, BOOL withEmptyTables,
                                         TM2ObjectData* data) {
    return Session().Call("IM2MapObjects.GetObjectData", [&] {
        TM2ObjectData& out = Out(data) = TM2ObjectData{};
        const TKey object = KeyOf(TIdKind::ikObject, objectID);
        TObjectDataBuffer buffer;
        // One entry per table of the object's layer. A table with no rows for the object is
        // skipped unless withEmptyTables is set.
        for (const TKey table : Store().Tables(Store().ObjectLayer(object))) {
            const TSemRows rows = Store().ObjectRows(table, object);
            if (rows.Rows.empty() && !withEmptyTables) continue;
            const TSemTableRecord record = Store().Table(table);
            // Two cell arrays per table: the column names as string cells, then every row's cells
            // flattened row after row. Two columns and three rows give six value cells.
            std::vector<TM2Variant>& names = buffer.Cells.emplace_back();
            for (const std::string& column : rows.Columns)
                names.push_back(ToVariant(column, kdtString, buffer.Texts));
            std::vector<TM2Variant>& cells = buffer.Cells.emplace_back();
            // Cell c is typed by the table's c-th field, so the row columns are taken to be in
            // field order.
            for (const std::vector<TSqlValue>& row : rows.Rows)
                for (std::size_t c = 0; c < row.size(); ++c)
                    cells.push_back(ToVariant(row[c], record.Fields[c].Def.DataType, buffer.Texts));
            buffer.Tables.push_back({IdOf(TIdKind::ikTable, table), names.data(),
                                     static_cast<std::int32_t>(names.size()), cells.data(),
                                     static_cast<std::int32_t>(cells.size())});
        }
        // The move keeps the same storage, so the pointers taken above remain valid after return.
        // The next call replaces the buffer, which invalidates the previous result.
        FObjectData = std::move(buffer);
        out.Data = FObjectData.Tables.data();
        out.Count = static_cast<std::int32_t>(FObjectData.Tables.size());
    });
}

HRESULT TMapObjectsImpl::i_SetObjectData(const TM2ID& objectID, BOOL replace,
                                         const TM2ObjectData& data) {
    return Session().Call("IM2MapObjects.SetObjectData", [&] {
        const TKey object = KeyOf(TIdKind::ikObject, objectID);
        // A negative count, or a positive count with no array, is refused before anything is read.
        CheckCount(data.Count, "таблиц");
        if (data.Count > 0 && !data.Data) throw EHostError("нет данных таблиц");
        struct TRows {
            TKey Table;
            std::vector<std::string> Columns;
            std::vector<std::vector<TSqlValue>> Rows;
        };
        // Every table is checked and converted before the first write, so malformed input fails
        // without changing the store.
        std::vector<TRows> tables;
        for (std::int32_t t = 0; t < data.Count; ++t) {
            const TM2TableData& table = data.Data[t];
            CheckCount(table.FieldCount, "полей");
            CheckCount(table.ElemCount, "значений");
            // A table with no fields is skipped whatever its elements, which also keeps the
            // divisions below away from zero.
            if (table.FieldCount == 0) continue;
            // The values must fill whole rows: with 3 fields, 6 values give 2 rows, and 7 values
            // are refused.
            if (!table.FieldNames || (table.ElemCount > 0 && !table.Data) ||
                table.ElemCount % table.FieldCount != 0)
                throw EHostError("данные таблицы \"" + IdText(table.TableID) +
                                 "\" не делятся на строки");
            TRows& rows = tables.emplace_back();
            rows.Table = KeyOf(TIdKind::ikTable, table.TableID);
            for (std::int32_t f = 0; f < table.FieldCount; ++f)
                rows.Columns.push_back(FieldName(table.FieldNames[f]));
            rows.Rows.resize(static_cast<std::size_t>(table.ElemCount / table.FieldCount));
            // Element e goes to row e / FieldCount. With 3 fields, element 4 becomes the second
            // cell of row 1.
            for (std::int32_t e = 0; e < table.ElemCount; ++e)
                rows.Rows[static_cast<std::size_t>(e / table.FieldCount)].push_back(
                    FromVariant(table.Data[e]));
        }
        // The replace flag is passed to the store for each table as a bool.
        const auto write = [&] {
            for (const TRows& rows : tables)
                Store().SetObjectRows(rows.Table, object, rows.Columns, rows.Rows, replace != 0);
        };
        // The rows of one table are stored atomically by the store itself.
        if (tables.size() > 1)
            Store().RunAtomically(write);
        else
            write();
    });
}

// The unnamed int32 argument is ignored.
HRESULT TMapObjectsImpl::i_FindIntersectedObjects(const TM2ID& layerID, std::int32_t,
                                                  const TM2Rect& rect, BOOL onlyEnclosed,
                                                  IM2IDsList** objects) {
    return Session().Call("IM2MapObjects.FindIntersectedObjects", [&] {
        // A no-id layer is passed to FindObjects as key 0 without going through KeyOf.
        const TKey layer = IsNoID(layerID) ? 0 : KeyOf(TIdKind::ikLayer, layerID);
        Hand(objects, TIdsList::Of(SharedSession(), TIdKind::ikObject,
                                   Store().FindObjects(layer, ToBounds(rect), onlyEnclosed != 0)));
    });
}

HRESULT TMapObjectsImpl::i_GetObjectsEnum(const TM2ID& layerID, IM2IDsEnum** objects) {
    return Session().Call("IM2MapObjects.GetObjectsEnum", [&] {
        std::vector<TM2ID> ids;
        // The enumerator gets its own copy of the ids, so later changes to the layer do not reach
        // it.
        for (const TKey key : Store().LayerObjects(KeyOf(TIdKind::ikLayer, layerID)))
            ids.push_back(IdOf(TIdKind::ikObject, key));
        Hand(objects,
             TComPtr<IM2IDsEnum>(MakeComObject<TIdsEnum>(SharedSession(), std::move(ids))));
    });
}

HRESULT TMapObjectsImpl::i_FindObjectAtPos(const TM2ID& layerID, const TM2Point& point,
                                           double tolerance, TM2ID* objectID) {
    return Session().Call("IM2MapObjects.FindObjectAtPos", [&]() -> HRESULT {
        Out(objectID) = kNoID;
        // A negative tolerance counts as its magnitude, and the search box is a square of side
        // 2·reach centred on the point. Point (10, 20) with tolerance -0.5 searches (9.5, 19.5) to
        // (10.5, 20.5).
        const double reach = std::fabs(tolerance);
        // Objects merely touching the box count, because enclosure is not required.
        const std::vector<TKey> found = Store().FindObjects(
            KeyOf(TIdKind::ikLayer, layerID),
            {point.X - reach, point.Y - reach, point.X + reach, point.Y + reach}, false);
        // The last added is drawn on top.
        if (found.empty()) return S_FALSE;
        *objectID = IdOf(TIdKind::ikObject, found.back());
        return S_OK;
    });
}

HRESULT TMapObjectsImpl::i_DeleteObject(const TM2ID& objectID) {
    return Session().Call("IM2MapObjects.DeleteObject", [&] {
        const TKey object = KeyOf(TIdKind::ikObject, objectID);
        // The store deletes first, so if it throws, the session's working state and selection are
        // left as they were.
        Store().DeleteObject(object);
        Session().Working.Forget(object);
        Session().Unselect(object);
    });
}

HRESULT TMapObjectsImpl::i_ModifyObject(const TM2ID& objectID, IM2ShapeList* shapes) {
    return Session().Call("IM2MapObjects.ModifyObject", [&] {
        const TKey object = KeyOf(TIdKind::ikObject, objectID);
        // The new shapes are stored before the session forgets the object's working state, and a
        // failed store call leaves that state alone.
        Store().ModifyObject(object, ReadShapes(Out(shapes)));
        Session().Working.Forget(object);
    });
}

HRESULT TMapObjectsImpl::i_Undo() {
    return Session().Call("IM2MapObjects.Undo", [] {
        // Every call fails with ENotImplemented.
        throw ENotImplemented("отмена изменений через этот интерфейс не поддерживается");
    });
}

HRESULT TMapObjectsImpl::i_BeginUpdate() {
    // BeginBatch here pairs with CommitBatch in i_EndUpdate.
    return Session().Call("IM2MapObjects.BeginUpdate", [&] { Store().BeginBatch(); });
}

HRESULT TMapObjectsImpl::i_EndUpdate() {
    return Session().Call("IM2MapObjects.EndUpdate", [&] { Store().CommitBatch(); });
}
