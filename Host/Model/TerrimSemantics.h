#pragma once
// The automation model's semantic side: semantic tables with the SQL tables
// behind them (fields, indexes, rows), and the semantic data of one object
// with text templates.

#include "Host/Model/HostSession.h"
#include "Sdk/TerrimInterfaces.h"

TComPtr<ITerrimSemTable> MakeAutoSemTable(const std::shared_ptr<THostSession>& session, TKey table);
TComPtr<ITerrimSemDbTables> MakeAutoSemDbTables(const std::shared_ptr<THostSession>& session);
TComPtr<ITerrimSemData> MakeAutoSemData(const std::shared_ptr<THostSession>& session, TKey object);
TComPtr<ITerrimRows> MakeAutoRows(const std::shared_ptr<THostSession>& session,
                                  std::vector<std::vector<TVariant>> rows, std::int32_t fields);

// A stored value as a VARIANT of the field's type.
TVariant ToVariant(const TSqlValue& value, THostDataType type);

// Expands "{table.field}" and "{table.field.n}" in `text` with the object's
// values: the table by its name or its SQL table's name, the field by name or
// caption (any case), n counting records from 1. A reference that names no
// table or field stays as written; a missing record gives "".
std::string FormatObjectText(THostSession& session, TKey object, std::string_view text);
