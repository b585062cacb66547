#include "testing/database_backends.h"

#include <QString>
#include <cstdlib>

namespace managertest {

namespace {

QString Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? QString::fromLocal8Bit(v) : QString();
}

}  // namespace

bool PostgresAvailable() {
    return !Env("PORTORA_PG_PORT").isEmpty();
}

void UseBackend(Backend backend, SetupConfig& c) {
    if (backend == Backend::Sqlite) {
        c.DatabaseType = 0;
        return;
    }
    c.DatabaseType = 2;
    c.DATASOURCE = Env("PORTORA_PG_SERVER");
    c.INITIALCATALOG = Env("PORTORA_PG_DRIVER");
    c.USERID = Env("PORTORA_PG_USER");
    c.PASSWORD = Env("PORTORA_PG_PASSWORD");
    // The connection text names no port or database; the driver takes them from here.
    ::setenv("PGPORT", std::getenv("PORTORA_PG_PORT"), 1);
    ::setenv("PGDATABASE", Env("PORTORA_PG_DATABASE").toLocal8Bit().constData(), 1);
}

}  // namespace managertest
