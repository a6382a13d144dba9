// Qt's scrollable QSqlQuery over the scan rows (see ScanPeers.h): the QPSQL
// driver, setForwardOnly(false), next() over every row, each value read
// through QVariant into the forms the other paths give.
#include "ScanPeers.h"

#ifdef DORVANE_BENCH_QT

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace dorvane::bench {

// The caller's clock runs around this whole call, so connecting, logging in and closing count in
// the time beside the scan itself. A failed connection or query ends the process; an empty result
// means only that Qt is not built in.
std::optional<ScanTotals> ScanQtScrollable(const PeerLogin& login, const char* select) {
    // The driver plugins are found through an application object.
    static int argc = 1;
    // Static because QCoreApplication keeps references to argc and argv, which must stay valid as
    // long as the object does.
    static char name[] = "bench_engine_scan";
    static char* argv[] = {name, nullptr};
    // Made on the first call and reused in later rounds, since a process may hold only one
    // application object.
    static QCoreApplication* app = QCoreApplication::instance() != nullptr ? QCoreApplication::instance()
                                                                           : new QCoreApplication(argc, argv);
    (void)app;
    ScanTotals t;
    {
        // The inner block destroys query and db before removeDatabase below, which requires that
        // nothing still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "bench");
        db.setHostName(QString::fromStdString(login.socketDir));
        db.setPort(std::atoi(login.port.c_str()));
        db.setDatabaseName(QString::fromStdString(login.database));
        db.setUserName(QString::fromStdString(login.user));
        db.setPassword(QString::fromStdString(login.password));
        if (!db.open()) {
            std::fprintf(stderr, "qt: %s\n", db.lastError().text().toUtf8().constData());
            std::exit(1);
        }
        QSqlQuery query(db);
        // Has to be set before exec, which settles how the result is held.
        query.setForwardOnly(false);
        if (!query.exec(QString::fromUtf8(select))) {
            std::fprintf(stderr, "qt: %s\n", query.lastError().text().toUtf8().constData());
            std::exit(1);
        }
        PackedDecimal bcd;
        while (query.next()) {
            const int64_t a = query.value(0).toLongLong();
            const int64_t b = query.value(1).toLongLong();
            // The temporary byte array lives until the end of the full expression, so the pointer
            // stays valid during ParseDecimal.
            ParseDecimal(query.value(2).toString().toLatin1().constData(), bcd);
            const QByteArray text = query.value(3).toString().toUtf8();
            const QDateTime stamp = query.value(4).toDateTime();
            ++t.rows;
            t.ints += a + b;
            t.cents += bcd.fraction[0];
            // Bytes of UTF-8, not QString's UTF-16 units, to agree with the strlen of the ODBC
            // path: "é" adds 2.
            t.textBytes += text.size();
            t.stamps += TimestampMs(stamp.date().year(), stamp.date().month(), stamp.date().day(),
                                    stamp.time().hour(), stamp.time().minute(), stamp.time().second());
        }
        db.close();
    }
    // Frees the name "bench", so the next round can add the connection again.
    QSqlDatabase::removeDatabase("bench");
    return t;
}

}  // namespace dorvane::bench

#else

namespace dorvane::bench {

std::optional<ScanTotals> ScanQtScrollable(const PeerLogin&, const char*) {
    return std::nullopt;
}

}  // namespace dorvane::bench

#endif
