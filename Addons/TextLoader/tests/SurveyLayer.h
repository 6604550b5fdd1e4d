#pragma once
// A point layer "Пункты съёмки" with the style "Пункт" and the table "Пункты"
// (Номер, Высота, Примечание), as the survey imports expect one.

#include "Sdk/M2Interfaces.h"

#include <stdexcept>

struct TSurveyLayer {
    TM2ID Layer{}, Style{}, Table{};
};

inline TSurveyLayer AddSurveyLayer(IM2GISDatabase& database, const TM2ID& map) {
    TSurveyLayer survey;
    TM2LayerAttrs layer{};
    layer.MapID = map;
    layer.Name.Set("Пункты съёмки");
    TM2StyleAttrs style{};
    style.Name.Set("Пункт");
    style.Flags = ksfDefineGeometry;
    style.MinPoints = 1;
    TM2CreateTableAttrs table{};
    table.OneToOne = -1;
    table.UserTableName.Set("Пункты");
    table.TableDef =
        R"(CREATE TABLE "pt" ("Номер" CHAR(20), "Высота" FLOAT, "Примечание" CHAR(40)))";
    if (database.i_AddLayer(layer, &survey.Layer) != S_OK ||
        database.i_AddStyle(survey.Layer, style, &survey.Style) != S_OK ||
        database.i_AddTable(survey.Layer, table, &survey.Table) != S_OK)
        throw std::runtime_error("the survey layer could not be made");
    return survey;
}
