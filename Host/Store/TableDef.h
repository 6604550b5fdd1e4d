#pragma once
// Reading the CREATE TABLE texts that add-ons hand over when they create a
// semantic table, and the host's field data type codes.
//
//   CREATE TABLE "name" ("field" TYPE, "field" CHAR(20), ...)
//
// Names may be quoted (inner quotes doubled) or bare; keywords and type texts
// compare without regard to case. An empty field list is allowed.

#include <string>
#include <string_view>
#include <vector>

// Field data type codes as the automation model reports them.
enum THostDataType : int {
    kdtString = 10,
    kdtMemo = 11,
    kdtSmallInt = 20,
    kdtInteger = 22,
    kdtFloat = 30,
    kdtCurrency = 31,
    kdtBcd = 32,
    kdtDate = 40,
    kdtTime = 41,
    kdtDateTime = 42,
    kdtBoolean = 50,
    kdtBytes = 60,
    kdtVarBytes = 61,
    kdtBlob = 62,
    kdtGraphic = 63,
};

struct TFieldDef {
    std::string Name;
    std::string TypeText; // as written, e.g. "CHAR(20)"; also the SQL column type
    THostDataType DataType = kdtString;
    int Size = 0;      // characters of a string field, digits of a BCD/DECIMAL
    int Precision = 0; // decimals of a BCD/DECIMAL
};

struct TTableDef {
    std::string TableName;
    std::vector<TFieldDef> Fields;
};

// Raises Exception naming what is wrong: not a CREATE TABLE text, an unknown
// type, a field that repeats or takes the name of a key field ("ID", "SIMID").
TTableDef ParseTableDef(std::string_view text);

// The field definition for a type text such as "INTEGER" or "CHAR(12)";
// raises Exception for an unknown type.
TFieldDef FieldFromType(std::string name, std::string_view typeText);

// True for the key field names of semantic tables.
bool IsKeyFieldName(std::string_view name);
