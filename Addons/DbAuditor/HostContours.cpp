/*
 * Copies contours across the host's automation interface, part by part and vertex by vertex. Both
 * directions empty the target first. A failing host call raises through CheckEResult, which can
 * leave the target only partly filled.
 */
#include "Addons/DbAuditor/HostContours.h"

#include "Addons/DbAuditor/DbAutomation.h"

void CopyHostContour(ITerrimContour& host, Contours::TContour& local) {
    local.Clear();
    // The part count is read once, before the loop, and the loop runs only to that count.
    const std::int32_t parts = AutoInt([&](auto* v) { return host.Get_Count(v); });
    for (std::int32_t p = 0; p < parts; ++p) {
        const auto hostPart =
            AutoObject<ITerrimContourPart>([&](auto** v) { return host.Get_Item(p, v); });
        const std::int32_t count = AutoInt([&](auto* v) { return hostPart->Get_VertexCount(v); });
        Contours::TContourPart& part = local.AddPart();
        part.Clear(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            double x = 0, y = 0, convexity = 0;
            CheckEResult(hostPart->GetVertex(i, &x, &y, &convexity));
            part.Add(DPoint(x, y), convexity);
        }
        part.Closed = AutoBool([&](BOOL* v) { return hostPart->Get_Closed(v); });
    }
}

void WriteHostContour(const Contours::TContour& local, ITerrimContour& host) {
    CheckEResult(host.Clear());
    for (std::size_t p = 0; p < local.PartCount(); ++p) {
        const Contours::TContourPart& part = local.Parts(p);
        const auto hostPart =
            AutoObject<ITerrimContourPart>([&](auto** v) { return host.Insert(-1, v); });
        // The new host part is emptied before its vertices are inserted.
        CheckEResult(hostPart->Clear());
        for (std::size_t i = 0; i < part.Count(); ++i)
            CheckEResult(
                hostPart->InsertVertex(-1, part.Point(i).x, part.Point(i).y, part.Convexity(i)));
        // True is sent to the host as -1 and false as 0.
        CheckEResult(hostPart->Set_Closed(part.Closed ? -1 : 0));
    }
}
