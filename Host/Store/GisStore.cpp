#include "Host/Store/GisStore.h"

#include "Host/Store/PgStore.h"
#include "Host/Store/SqliteStore.h"

#include <iostream>

namespace {

void NoticeToStandardError(const std::string& text) {
    std::cerr << text << '\n';
}

TGisStore::TNoticeSink& NoticeSink() {
    static TGisStore::TNoticeSink sink = NoticeToStandardError;
    return sink;
}

} // namespace

bool IsServerLocation(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://") ||
           location.starts_with("service=");
}

void TGisStore::SetNoticeSink(TNoticeSink sink) {
    NoticeSink() = sink ? std::move(sink) : NoticeToStandardError;
}

void TGisStore::Notice(const std::string& text) {
    NoticeSink()(text);
}

std::unique_ptr<TGisStore> TGisStore::Create(const std::string& location) {
    if (IsServerLocation(location)) return TPgStore::Create(location);
    return TSqliteStore::Create(location);
}

std::unique_ptr<TGisStore> TGisStore::Open(const std::string& location) {
    if (IsServerLocation(location)) return TPgStore::Open(location);
    return TSqliteStore::Open(location);
}

std::unique_ptr<TGisStore> TGisStore::OpenForReading(const std::string& location) {
    if (IsServerLocation(location)) return TPgStore::OpenForReading(location);
    return TSqliteStore::OpenForReading(location);
}
