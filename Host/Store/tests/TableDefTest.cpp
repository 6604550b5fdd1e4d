/*
 * Tests the parser of the CREATE TABLE text that importers write. The parser gives the table name
 * and each field's name, kind, size and type text as written. It rejects broken syntax, unknown
 * types, names that repeat apart from case, the names kept for the key field, and any text after
 * the statement. Its Russian messages name the field and its table.
 */
#include "Host/Store/TableDef.h"

#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// The three forms importers write: the drawing form (no blanks after commas),
// the shapefile form (", " and sized character types, possibly no field) and
// the MIF form (a blank before the list).
TEST(TableDef, ReadsTheThreeImporterForms) {
    // A quoted name keeps its non-ASCII letters, and CHAR(10) gives a string field with size 10.
    const TTableDef dxf = ParseTableDef(
        "CREATE TABLE \"DXFTABLE_Дороги\" (\"F_NAME\" CHAR(10),\"F_H\" FLOAT,\"F_ON\" BOOLEAN)");
    EXPECT_EQ(dxf.TableName, "DXFTABLE_Дороги");
    ASSERT_EQ(dxf.Fields.size(), 3u);
    EXPECT_EQ(dxf.Fields[0].DataType, kdtString);
    EXPECT_EQ(dxf.Fields[0].Size, 10);
    EXPECT_EQ(dxf.Fields[1].DataType, kdtFloat);
    EXPECT_EQ(dxf.Fields[2].DataType, kdtBoolean);

    const TTableDef shp = ParseTableDef(
        "CREATE TABLE \"roads.shp\"(\"ID_\" INTEGER, \"NAME\" CHAR(40), \"COST\" CURRENCY, "
        "\"WHEN\" DATE, \"NOTE\" MEMO, \"PIC\" GRAPHIC)");
    EXPECT_EQ(shp.TableName, "roads.shp");
    ASSERT_EQ(shp.Fields.size(), 6u);
    EXPECT_EQ(shp.Fields[0].Name, "ID_");
    EXPECT_EQ(shp.Fields[1].Size, 40);
    EXPECT_EQ(shp.Fields[2].DataType, kdtCurrency);
    EXPECT_EQ(shp.Fields[3].DataType, kdtDate);
    EXPECT_EQ(shp.Fields[4].DataType, kdtMemo);
    EXPECT_EQ(shp.Fields[5].DataType, kdtGraphic);
    // Empty parentheses give a table with no fields, not an error.
    EXPECT_TRUE(ParseTableDef("CREATE TABLE \"empty.shp\"()").Fields.empty());

    const TTableDef mif = ParseTableDef(
        "CREATE TABLE \"Кварталы\" (\"Номер\" SMALLINT, \"Площадь\" FLOAT, \"Дата\" DATETIME, "
        "\"Код\" INTEGER, \"Имя \"\"А\"\"\" CHAR(254))");
    ASSERT_EQ(mif.Fields.size(), 5u);
    EXPECT_EQ(mif.Fields[0].DataType, kdtSmallInt);
    EXPECT_EQ(mif.Fields[2].DataType, kdtDateTime);
    EXPECT_EQ(mif.Fields[3].DataType, kdtInteger);
    // A doubled quote inside a quoted name stands for one quote.
    EXPECT_EQ(mif.Fields[4].Name, "Имя \"А\"");
    // TypeText keeps the type just as it was written.
    EXPECT_EQ(mif.Fields[4].TypeText, "CHAR(254)");
}

TEST(TableDef, RejectsWhatCannotBeATable) {
    // Each text fails for one reason. The reasons are: not a CREATE TABLE, no field list, an
    // unclosed list or size, an unknown type, a missing type, a key field name in either case, a
    // duplicate that differs only in case, a second statement, an unclosed name, or an empty table
    // or field name.
    const char* const bad[] = {
        "",
        "DROP TABLE \"x\"",
        "CREATE TABLE \"x\"",
        "CREATE TABLE \"x\" (\"a\" INTEGER",
        "CREATE TABLE \"x\" (\"a\" WIDGET)",
        "CREATE TABLE \"x\" (\"a\" CHAR(10)",
        "CREATE TABLE \"x\" (\"a\")",
        "CREATE TABLE \"x\" (\"id\" INTEGER)",
        "CREATE TABLE \"x\" (\"Simid\" CHAR(5))",
        "CREATE TABLE \"x\" (\"a\" INTEGER, \"A\" FLOAT)",
        "CREATE TABLE \"x\" (\"a\" INTEGER); DROP TABLE terrim_objects",
        "CREATE TABLE \"unclosed (\"a\" INTEGER)",
        "CREATE TABLE \"\" ()",
        "CREATE TABLE \"x\" (\"\" INTEGER)",
    };
    for (const char* text : bad)
        EXPECT_THROW(ParseTableDef(text), Exception) << text;
}

// The user reads these messages: a field is named with its table, and the
// SQL an add-on made is never shown.
TEST(TableDef, RefusalsNameTheFieldAndTableWithoutTheSql) {
    // The position 33 in the third message is one past the last character of that 32-character
    // text, where a comma or a closing parenthesis is expected.
    const std::pair<const char*, const char*> cases[] = {
        {"CREATE TABLE \"oak\" (\"Text\" CHAR(50), \"TEXT\" CHAR(127))",
         "поле \"TEXT\" таблицы \"oak\" описано дважды"},
        {"CREATE TABLE \"oak\" (\"Simid\" CHAR(5))",
         "поле \"Simid\" таблицы \"oak\" носит имя ключевого поля"},
        {"CREATE TABLE \"oak\" (\"a\" CHAR(10)", "описание таблицы, знак 33: ожидается \",\" "
                                                 "или \")\" после поля"},
    };
    // ADD_FAILURE marks the case failed if nothing is thrown. The catch compares the whole message
    // text exactly.
    for (const auto& [text, message] : cases)
        try {
            ParseTableDef(text);
            ADD_FAILURE() << text;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), message);
        }
}

} // namespace
