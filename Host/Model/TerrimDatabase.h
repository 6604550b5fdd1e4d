#pragma once
// The automation model's database: ITerrimDb with the territory, maps,
// layers, styles and painters below it.

#include "Host/Model/HostSession.h"
#include "Sdk/TerrimInterfaces.h"

TComPtr<ITerrimDb> MakeAutoDb(const std::shared_ptr<THostSession>& session);
TComPtr<ITerrimArea> MakeAutoArea(const std::shared_ptr<THostSession>& session, TKey area);
TComPtr<ITerrimMap> MakeAutoMap(const std::shared_ptr<THostSession>& session, TKey map);
TComPtr<ITerrimLayer> MakeAutoLayer(const std::shared_ptr<THostSession>& session, TKey layer);
TComPtr<ITerrimStyle> MakeAutoStyle(const std::shared_ptr<THostSession>& session, TKey style);

// Map types: the add-on API's vector maps (3) are the automation model's 2.
std::int32_t AutomationMapType(int mapType);
