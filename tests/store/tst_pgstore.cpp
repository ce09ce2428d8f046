// The store on a server: what a user is told when the server cannot be used, harvesters
// storing the same number at once, a connection that is lost, and varnel-tool's --store and
// store copy between a file and a server.

#include "clock.h"
#include "pgtestserver.h"
#include "postgresstore.h"
#include "sqlitestore.h"
#include "testenv.h"
#include "toolrun.h"

#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// A loopback port on which nothing listens.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Restores an environment variable when it goes.
struct EnvGuard
{
    QByteArray name;
    QByteArray old;
    bool had;
    EnvGuard(const char *n, const QByteArray &value, bool set = true)
        : name(n), old(qgetenv(n)), had(qEnvironmentVariableIsSet(n))
    {
        if (set)
            qputenv(n, value);
        else
            qunsetenv(n);
    }
    ~EnvGuard()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

QString faxesIn(TestPg::Schema &schema)
{
    return schema
        .column(
            QStringLiteral("SELECT string_agg(fax || ' ' || to_char(date, 'YYYY-MM-DD HH24:MI:SS') "
                           "|| ' ' || search, ',' ORDER BY id) FROM faxes"))
        .value(0);
}

} // namespace

class TestPgStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::enterTestMode();
        QString why;
        if (TestPg::port(&why) == 0)
            QSKIP(qPrintable(why));
        TestPg::usePassword();
    }

    // A store that cannot be used names the server and says what to do; every operation
    // fails by its rule, the user is told once, and no password is ever shown.
    void unusableServer_data()
    {
        QTest::addColumn<QString>(
            "uri"); // PORT and CLOSED stand for the server's and a closed port
        QTest::addColumn<QByteArray>("password"); // null: none given
        QTest::addColumn<QStringList>("told");
        const QByteArray right = "varnel";
        QTest::newRow("server not reached")
            << "postgresql://varnel@127.0.0.1:CLOSED/varnel" << right
            << QStringList{"cannot be reached", "127.0.0.1 port CLOSED",
                           "start it or correct the address"};
        QTest::newRow("wrong password")
            << "postgresql://varnel@127.0.0.1:PORT/varnel" << QByteArray("wrong")
            << QStringList{"refused the password of the user varnel", "PGPASSWORD", "~/.pgpass",
                           "127.0.0.1:PORT:varnel:varnel:PASSWORD"};
        QTest::newRow("no password")
            << "postgresql://varnel@127.0.0.1:PORT/varnel" << QByteArray()
            << QStringList{"wants a password for the user varnel", "PGPASSWORD", "~/.pgpass"};
        QTest::newRow("missing database")
            << "postgres://varnel@127.0.0.1:PORT/harvest2" << right
            << QStringList{"has no database harvest2",
                           "createdb -h 127.0.0.1 -p PORT -O varnel harvest2"};
        QTest::newRow("password in the address")
            << "postgresql://varnel:varnel@127.0.0.1:PORT/varnel" << right
            << QStringList{"holds a password", "PGPASSWORD"};
        QTest::newRow("not an address") << "postgresql://[127.0.0.1/varnel" << right
                                        << QStringList{"not a valid server address"};
        // A parameter would win over the address: the store would use another server, user or
        // database than the one the messages name.
        QTest::newRow("host twice")
            << "postgresql://varnel@127.0.0.1:PORT/varnel?host=127.0.0.2" << right
            << QStringList{"names the host twice (127.0.0.1 and 127.0.0.2)", "keep one"};
        QTest::newRow("port twice")
            << "postgresql://varnel@127.0.0.1:PORT/varnel?port=CLOSED" << right
            << QStringList{"names the port twice (PORT and CLOSED)"};
        QTest::newRow("database twice")
            << "postgresql://varnel@127.0.0.1:PORT/varnel?dbname=other" << right
            << QStringList{"names the database twice (varnel and other)"};
        QTest::newRow("user twice")
            << "postgresql://varnel@127.0.0.1:PORT/varnel?user=postgres" << right
            << QStringList{"names the user twice (varnel and postgres)"};
    }
    void unusableServer()
    {
        QFETCH(QString, uri);
        QFETCH(QByteArray, password);
        QFETCH(QStringList, told);
        const QString port = QString::number(TestPg::port()),
                      closed = QString::number(closedPort());
        uri.replace(QLatin1String("CLOSED"), closed).replace(QLatin1String("PORT"), port);
        EnvGuard pw("PGPASSWORD", password, !password.isNull());
        EnvGuard file("PGPASSFILE", "/nonexistent/pgpass");

        PostgresStore db(uri);
        QSignalSpy problems(&db, &Store::storeProblem);
        QSignalSpy refused(&db, &Store::writeFailed);
        QVERIFY(!db.isUsable());
        QString site = QStringLiteral("a.com"), number = QStringLiteral("1-212-555-0187");
        QVERIFY(!db.addWebsite(site));
        QVERIFY(!db.websiteExists(site));
        QVERIFY(!db.faxExists(number));
        QVERIFY(!db.countWebsites());
        QVERIFY(!db.allFaxes());
        QCOMPARE(problems.size(), 1);
        QCOMPARE(refused.size(), 1);
        const QString message = problems.at(0).at(0).toString();
        for (QString t : told) {
            t.replace(QLatin1String("CLOSED"), closed).replace(QLatin1String("PORT"), port);
            QVERIFY2(message.contains(t), qPrintable(message));
        }
        QVERIFY2(!message.contains(QLatin1String(":varnel@")), qPrintable(message));
    }

    // A part named in the address and again, the same, as a parameter is no conflict.
    void addressWithAPartTwice_sameValue_isUsable()
    {
        TestPg::Schema schema;
        const QString uri = schema.uri() + QStringLiteral("&host=127.0.0.1&dbname=varnel");
        PostgresStore db(uri);
        QVERIFY2(db.isUsable(), qPrintable(db.lastError()));
    }

    // Harvesters that store the same numbers at the same moment (each in its own
    // connection, testing first as a harvest does, in batches as a page's finds are) store
    // each number once, and exactly one of them is told it stored it.
    void sameNumbersAtOnce_storedOnce()
    {
        TestPg::Schema schema;
        QVERIFY(PostgresStore(schema.uri()).isUsable()); // the tables, made once
        constexpr int kNumbers = 300, kWriters = 4;
        std::atomic<int> ready{0}, newOnes{0}, failures{0};
        auto writer = [&](int seed) {
            PostgresStore db(schema.uri());
            if (!db.isUsable()) {
                ++failures;
                return;
            }
            ++ready;
            while (ready.load() < kWriters)
                std::this_thread::yield();
            for (int i = 0; i < kNumbers; ++i) {
                if (i % 10 == 0)
                    db.beginBatch();
                FaxRow row;
                row.fax = QStringLiteral("1-415-555-%1").arg(i, 4, 10, QLatin1Char('0'));
                row.search = QStringLiteral("writer %1").arg(seed);
                bool known = false;
                if (!db.faxExists(row.fax).value_or(true)) {
                    if (!db.addFax(row, &known))
                        ++failures;
                    else if (!known)
                        ++newOnes;
                }
                if (i % 10 == 9)
                    db.endBatch();
            }
        };
        std::vector<std::thread> threads;
        for (int w = 0; w < kWriters; ++w)
            threads.emplace_back(writer, w);
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(newOnes.load(), kNumbers);
        QCOMPARE(schema.column(QStringLiteral("SELECT count(*), count(DISTINCT fax) FROM faxes")),
                 QStringList{QString::number(kNumbers)});
        QCOMPARE(PostgresStore(schema.uri()).countFaxes(), std::optional<qint32>(kNumbers));
    }

    // Harvesters that take sites from one backlog at the same moment take each site once:
    // a row another one is taking is skipped, and a site handed out already (also as
    // "host/" for "host", or queued twice) leaves the backlog without being taken again.
    void teamQueue_eachSiteTakenOnce()
    {
        TestPg::Schema schema;
        constexpr int kSites = 300, kTakers = 4;
        {
            PostgresStore seed(schema.uri());
            for (int i = 0; i < kSites; ++i) {
                QString site = QStringLiteral("site%1.com").arg(i);
                QVERIFY(seed.addWebsite(site));
                if (i % 10 == 0) {
                    QString again = site + (i % 20 == 0 ? QStringLiteral("/") : QString());
                    QVERIFY(seed.addWebsite(again));
                }
            }
        }
        std::atomic<int> ready{0}, failures{0};
        std::vector<QStringList> taken(kTakers);
        auto taker = [&](int t) {
            PostgresStore db(schema.uri());
            if (!db.isUsable()) {
                ++failures;
                return;
            }
            ++ready;
            while (ready.load() < kTakers)
                std::this_thread::yield();
            for (int round = 0; round < kSites; ++round) {
                const std::optional<QStringList> got = db.takeSites(
                    1 + round % 3, round % 2 ? Store::TakeOrder::First : Store::TakeOrder::Newest);
                if (!got) {
                    ++failures;
                    return;
                }
                if (got->isEmpty())
                    return;
                taken[size_t(t)] += *got;
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < kTakers; ++t)
            threads.emplace_back(taker, t);
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
        QSet<QString> pages;
        int total = 0;
        for (const QStringList &list : taken) {
            for (QString site : list) {
                ++total;
                if (site.endsWith(QLatin1Char('/')))
                    site.chop(1);
                pages.insert(site);
            }
        }
        QCOMPARE(total, kSites);
        QCOMPARE(pages.size(), kSites);
        QCOMPARE(schema.column(QStringLiteral("SELECT count(*) FROM websites")),
                 QStringList{QStringLiteral("0")});
        PostgresStore other(schema.uri());
        QString page = QStringLiteral("site7.com/");
        QCOMPARE(other.handedOut(page), std::optional<bool>(true));
        page = QStringLiteral("unknown.com");
        QCOMPARE(other.handedOut(page), std::optional<bool>(false));
    }

    // A harvester's leases last while it renews them; when it dies they run out and another
    // harvester takes its sites. The team still works on the queue while anyone holds a
    // lease; a site given back can be taken again.
    void teamQueue_leasesOfADeadHarvesterRunOut()
    {
        TestPg::Schema schema;
        const QString search = QStringLiteral("plumber");
        auto alive = std::make_unique<PostgresStore>(schema.uri());
        alive->setHarvester(QStringLiteral("a"), 2);
        PostgresStore b(schema.uri());
        b.setHarvester(QStringLiteral("b"), 60);
        QCOMPARE(alive->claimSearch(search), std::optional(Store::SearchClaim::Discover));
        QCOMPARE(b.claimSearch(search), std::optional(Store::SearchClaim::Join));
        for (int i = 0; i < 5; ++i) {
            QString site = QStringLiteral("s%1.com").arg(i);
            QVERIFY(alive->addWebsite(site));
        }
        alive->discoveryDone();
        QCOMPARE(alive->takeSites(3, Store::TakeOrder::First),
                 std::optional<QStringList>({"s0.com", "s1.com", "s2.com"}));
        QCOMPARE(b.takeSites(5, Store::TakeOrder::First),
                 std::optional<QStringList>({"s3.com", "s4.com"}));
        QCOMPARE(b.teamStillWorking(search), std::optional<bool>(true));
        QCOMPARE(b.teamStillWorking(QStringLiteral("other")), std::optional<bool>(false));
        QCOMPARE(b.pendingSites(), std::optional<QStringList>({"s3.com", "s4.com"}));

        QTest::qWait(3000); // longer than a lease: renewed meanwhile
        QCOMPARE(b.takeSites(5, Store::TakeOrder::First),
                 std::optional<QStringList>(QStringList()));
        QVERIFY(alive->returnSites({QStringLiteral("s2.com")}));
        QCOMPARE(b.takeSites(5, Store::TakeOrder::First),
                 std::optional<QStringList>(QStringList{"s2.com"}));

        // Each tells its counts with its renewal; the team's totals add them up.
        alive->setOwnCounts(5, 2);
        b.setOwnCounts(7, 1);
        QVERIFY(alive->renewLeases() && b.renewLeases());
        const std::optional<Store::TeamTotals> totals = b.teamTotals();
        QVERIFY(totals);
        QCOMPARE(totals->sitesScanned, 12);
        QCOMPARE(totals->harvesters, 2);

        alive.reset(); // killed: nothing given back, nothing renewed
        QCOMPARE(b.teamStillWorking(search), std::optional<bool>(true));
        QTest::qWait(2500);
        QCOMPARE(b.takeSites(5, Store::TakeOrder::First),
                 std::optional<QStringList>({"s0.com", "s1.com"}));
        for (const char *site : {"s0.com", "s1.com", "s2.com", "s3.com", "s4.com"})
            QVERIFY(b.clearPending(QString::fromLatin1(site)));
        QCOMPARE(b.teamStillWorking(search), std::optional<bool>(false));
        // Done: a start for the search string begins it again, empty.
        QCOMPARE(b.claimSearch(search), std::optional(Store::SearchClaim::Discover));
        QString again = QStringLiteral("s0.com");
        QCOMPARE(b.handedOut(again), std::optional<bool>(false));
    }

    // A take hands out as many sites as asked for, whatever plan the server picks: with the
    // statistics of a nearly empty table (as an early automatic analyze leaves them) a take
    // of one site once emptied the whole backlog, and the harvester kept only the first.
    void teamQueue_takesNoMoreThanAsked_data()
    {
        QTest::addColumn<bool>("leasesRunOut");
        QTest::addColumn<int>("order");
        QTest::newRow("backlog, first") << false << int(Store::TakeOrder::First);
        QTest::newRow("backlog, newest") << false << int(Store::TakeOrder::Newest);
        QTest::newRow("leases run out") << true << int(Store::TakeOrder::First);
    }
    void teamQueue_takesNoMoreThanAsked()
    {
        QFETCH(bool, leasesRunOut);
        QFETCH(int, order);
        TestPg::Schema schema;
        PostgresStore db(schema.uri());
        QVERIFY(db.isUsable());
        db.setHarvester(QStringLiteral("me"), 60);
        auto queue = [&](int from, int to) {
            for (int i = from; i < to; ++i) {
                QString site = QStringLiteral("s%1.com").arg(i);
                if (!leasesRunOut) {
                    QVERIFY(db.addWebsite(site));
                    continue;
                }
                QVERIFY2(schema.exec(QStringLiteral("INSERT INTO pending (website, leased_by, "
                                                    "leased_until) VALUES ('%1', 'gone', "
                                                    "now() - interval '1 s')")
                                         .arg(site)),
                         qPrintable(schema.lastError()));
            }
        };
        const QString table = leasesRunOut ? QStringLiteral("pending") : QStringLiteral("websites");
        queue(0, 1);
        QVERIFY2(schema.exec(QStringLiteral("ANALYZE ") + table), qPrintable(schema.lastError()));
        queue(1, 30);

        const std::optional<QStringList> got = db.takeSites(2, Store::TakeOrder(order));
        QVERIFY(got);
        QCOMPARE(got->size(), 2);
        QCOMPARE(schema.column(QStringLiteral("SELECT count(*) FROM pending WHERE leased_by = "
                                              "'me'")),
                 QStringList{QStringLiteral("2")});
        QCOMPARE(schema.column(QStringLiteral("SELECT (SELECT count(*) FROM websites) + (SELECT "
                                              "count(*) FROM pending WHERE leased_by = 'gone')")),
                 QStringList{QStringLiteral("28")});
    }

    // The server drops the connection (a restart, a network fault): the operation in
    // flight fails and says so, nothing stored before is lost, and the next operation
    // connects again.
    void connectionLost_nextOperationReconnects()
    {
        TestPg::Schema schema;
        const QString name = QStringLiteral("victim-") + schema.name();
        PostgresStore db(schema.uri() + QStringLiteral("&application_name=") + name);
        QString first = QStringLiteral("first.com");
        QVERIFY(db.addWebsite(first));
        QSignalSpy problems(&db, &Store::storeProblem);
        QSignalSpy refused(&db, &Store::writeFailed);
        QVERIFY(schema.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                           "WHERE application_name = '%1'")
                                .arg(name)));
        QString lost = QStringLiteral("lost.com");
        QVERIFY(!db.addWebsite(lost));
        QCOMPARE(refused.size(), 1);
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.at(0).at(0).toString().contains(QLatin1String("was lost")),
                 qPrintable(problems.at(0).at(0).toString()));
        QString again = QStringLiteral("again.com");
        QVERIFY(db.addWebsite(again));
        QCOMPARE(db.newestWebsites(5),
                 std::optional<QStringList>(
                     QStringList{QStringLiteral("first.com"), QStringLiteral("again.com")}));
    }

    // varnel-tool store copy moves everything a user relies on from a file to a server and
    // back: the numbers with their times, the backlog in its order (with the sites a
    // harvest had taken out), the search strings, the do-not-fax list with its dates and
    // reasons, and the ledger of exports, so that an export of only the new numbers from the
    // target writes neither a listed number nor one the source had exported. A second copy
    // adds nothing.
    void storeCopy_fileToServerAndBack()
    {
        TempDataDir dir;
        TestPg::Schema schema;
        {
            SqliteStore file(dir.path());
            ManualClock clock;
            file.setClock(&clock);
            for (const char *s : {"plumbers boston", "roofers"}) {
                QString search = QLatin1String(s);
                QVERIFY(file.addSearch(search));
            }
            for (int i = 0; i < 3; ++i) {
                FaxRow row;
                row.fax = QStringLiteral("1-617-555-%1").arg(100 + i);
                row.website = QStringLiteral("p%1.com/contact.htm").arg(i);
                row.search = QStringLiteral("plumbers boston");
                row.location = QStringLiteral("MA  Boston");
                if (i == 0) {
                    row.e164 = QStringLiteral("+1617555100");
                    row.how = QStringLiteral("heading");
                    row.context = QStringLiteral("Fax 617-555-100");
                }
                if (i == 2)
                    row.e164 = QStringLiteral("+1617555102");
                QVERIFY(file.addFax(row));
                QString site = QStringLiteral("s%1.com").arg(i);
                QVERIFY(file.addWebsite(site));
                clock.advance(60);
            }
            // One business found by both search strings on two pages.
            for (const char *page : {"p0.com/contact.htm", "p0.com/about.htm"}) {
                BusinessFax b;
                b.fax = QStringLiteral("+1617555100");
                b.page = QLatin1String(page);
                b.search =
                    page[7] == 'c' ? QStringLiteral("plumbers boston") : QStringLiteral("roofers");
                b.business.site = QStringLiteral("p0.com");
                b.business.organization = QStringLiteral("P Zero Plumbing");
                b.business.city = QStringLiteral("Boston");
                b.business.phone = page[7] == 'a' ? QStringLiteral("+16175550000") : QString();
                b.business.sources = QStringLiteral("organization=json-ld city=block");
                QVERIFY(file.addBusinessFax(b));
            }
            QVERIFY(file.notePending(QStringLiteral("taken.com")));
            QVERIFY(file.addDoNotFax(QStringLiteral("617-555-102"), QStringLiteral("+1617555102"),
                                     Store::reasonOptOut));
            clock.advance(60);
            QVERIFY(file.recordExport(QStringLiteral("/home/u/first.txt"),
                                      {QStringLiteral("+1617555100")}));
        }
        // Two numbers (one in another form) and one search string are on the server already.
        {
            PostgresStore server(schema.uri());
            FaxRow row;
            row.fax = QStringLiteral("1-617-555-101");
            QVERIFY(server.addFax(row));
            FaxRow other;
            other.fax = QStringLiteral("+1-617-555-102");
            other.e164 = QStringLiteral("+1617555102");
            QVERIFY(server.addFax(other));
            QString search = QStringLiteral("ROOFERS");
            QVERIFY(server.addSearch(search));
        }
        const QString expected = QStringLiteral("search strings: 1 copied, 1 skipped\n"
                                                "numbers: 1 copied, 2 skipped\n"
                                                "backlog sites: 4 copied, 0 skipped\n"
                                                "do-not-fax numbers: 1 copied, 0 skipped\n"
                                                "exports: 1 copied, 0 skipped\n"
                                                "business sightings: 3 copied, 0 skipped\n");
        const QString again = QStringLiteral("search strings: 0 copied, 2 skipped\n"
                                             "numbers: 0 copied, 3 skipped\n"
                                             "backlog sites: 0 copied, 4 skipped\n"
                                             "do-not-fax numbers: 0 copied, 1 skipped\n"
                                             "exports: 0 copied, 1 skipped\n"
                                             "business sightings: 0 copied, 3 skipped\n");
        for (const QString &out : {expected, again}) {
            ToolRun copy;
            QVERIFY(
                copy.run({QStringLiteral("store"), QStringLiteral("copy"), QStringLiteral("--from"),
                          dir.path(), QStringLiteral("--to"), schema.uri()}));
            QCOMPARE(copy.exitCode(), 0);
            QCOMPARE(QString::fromUtf8(copy.out), out);
        }
        QCOMPARE(schema.column(QStringLiteral("SELECT website FROM websites ORDER BY id")),
                 (QStringList{"s0.com", "s1.com", "s2.com", "taken.com"}));
        QCOMPARE(
            schema
                .column(QStringLiteral("SELECT to_char(date, 'HH24:MI') FROM websites ORDER BY id"))
                .mid(0, 3),
            (QStringList{"12:00", "12:01", "12:02"}));

        QCOMPARE(schema.column(QStringLiteral(
                     "SELECT e164 || ' ' || how || ' ' || context FROM faxes WHERE e164 <> '' "
                     "ORDER BY id")),
                 (QStringList{"+1617555102  ", "+1617555100 heading Fax 617-555-100"}));

        QCOMPARE(schema.column(QStringLiteral(
                     "SELECT number || ' ' || e164 || ' ' || to_char(date, 'HH24:MI') || ' ' || "
                     "reason FROM donotfax")),
                 QStringList{"617-555-102 +1617555102 12:03 opt-out request"});
        QCOMPARE(schema.column(QStringLiteral(
                     "SELECT to_char(e.date, 'HH24:MI') || ' ' || e.file || ' ' || e.count || ' ' "
                     "|| x.e164 FROM exports e JOIN exported x ON x.export = e.id")),
                 QStringList{"12:04 /home/u/first.txt 1 +1617555100"});
        {
            PostgresStore server(schema.uri());
            const std::optional<ExportPlan> plan = server.exportPlan(true);
            QVERIFY(plan);
            QCOMPARE(plan->keys, QStringList{"+1617555101"});
            QCOMPARE(plan->counts.listed, 1);
            QCOMPARE(plan->counts.exportedBefore, 1);
        }

        // The business with both pages and search strings, its number pointing to it.
        auto checkBusiness = [](Store &store) {
            const std::optional<QList<BusinessRow>> found = store.businesses();
            QVERIFY(found && found->size() == 1);
            const BusinessRow &b = found->at(0);
            QCOMPARE(b.organization, QStringLiteral("P Zero Plumbing"));
            QCOMPARE(b.city, QStringLiteral("Boston"));
            QCOMPARE(b.sources, QStringLiteral("organization=json-ld city=block"));
            QCOMPARE(b.date, QDateTime(QDate(2026, 1, 1), QTime(12, 3)));
            QCOMPARE(b.searches, (QStringList{"plumbers boston", "roofers"}));
            QCOMPARE(b.phones, QStringList{"+16175550000"});
            QCOMPARE(b.pages, 2);
            FaxFilter filter;
            filter.text = QStringLiteral("zero plumbing");
            const std::optional<QList<ListedFax>> listed = store.faxPage(filter, {}, 0, 5);
            QVERIFY(listed && listed->size() == 1);
            QCOMPARE(listed->at(0).row.e164, QStringLiteral("+1617555100"));
        };
        {
            PostgresStore server(schema.uri());
            checkBusiness(server);
        }

        // And back into a new file: the same rows, the same times.
        TempDataDir back;
        for (int run = 0; run < 2; ++run) {
            ToolRun copy;
            QVERIFY(
                copy.run({QStringLiteral("store"), QStringLiteral("copy"), QStringLiteral("--from"),
                          schema.uri(), QStringLiteral("--to"), back.path()}));
            QCOMPARE(copy.exitCode(), 0);
            QVERIFY2(copy.out.contains(run == 0 ? "numbers: 3 copied, 0 skipped"
                                                : "numbers: 0 copied, 3 skipped"),
                     copy.out.constData());
        }
        SqliteStore file(back.path());
        const std::optional<QList<FaxRow>> rows = file.allFaxes();
        QVERIFY(rows && rows->size() == 3);
        QStringList got;
        for (const FaxRow &r : *rows)
            got << r.fax + QLatin1Char(' ') +
                       r.date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') +
                       r.search;
        QCOMPARE(got.join(QLatin1Char(',')), faxesIn(schema));
        QCOMPARE(file.searches(),
                 std::optional<QStringList>(QStringList{"ROOFERS", "plumbers boston"}));
        QCOMPARE(file.newestWebsites(20), std::optional<QStringList>(QStringList{
                                              "s0.com", "s1.com", "s2.com", "taken.com"}));
        const std::optional<QList<DoNotFaxEntry>> listed = file.doNotFaxList();
        QVERIFY(listed && listed->size() == 1);
        QCOMPARE(listed->at(0).key, QStringLiteral("+1617555102"));
        QCOMPARE(listed->at(0).reason, Store::reasonOptOut);
        QCOMPARE(listed->at(0).date, QDateTime(QDate(2026, 1, 1), QTime(12, 3)));
        const std::optional<QList<ExportRecord>> ledger = file.exportLedger();
        QVERIFY(ledger && ledger->size() == 1);
        QCOMPARE(ledger->at(0).file, QStringLiteral("/home/u/first.txt"));
        QCOMPARE(ledger->at(0).keys, QStringList{"+1617555100"});
        QCOMPARE(ledger->at(0).date, QDateTime(QDate(2026, 1, 1), QTime(12, 4)));
        checkBusiness(file);

        // Into a file that holds one of the numbers in another form: it is skipped, not
        // refused by the file's index.
        TempDataDir third;
        {
            SqliteStore holder(third.path());
            FaxRow row;
            row.fax = QStringLiteral("+1-617-555-100");
            row.e164 = QStringLiteral("+1617555100");
            QVERIFY(holder.addFax(row));
        }
        ToolRun copy;
        QVERIFY(copy.run({QStringLiteral("store"), QStringLiteral("copy"), QStringLiteral("--from"),
                          schema.uri(), QStringLiteral("--to"), third.path()}));
        QCOMPARE(copy.exitCode(), 0);
        QVERIFY2(copy.out.contains("numbers: 2 copied, 1 skipped"), copy.out.constData());
    }

    // A server that cannot be reached: the export says which and why, and nothing is
    // written anywhere instead (no store file, no export file).
    void exportFromUnreachableServer_writesNothing()
    {
        TempDataDir dir;
        const QString out = dir.file(QStringLiteral("out.txt"));
        const QString port = QString::number(closedPort());
        ToolRun exporting;
        QVERIFY(exporting.run({QStringLiteral("export"), QStringLiteral("--data-dir"), dir.path(),
                               QStringLiteral("--store"),
                               QStringLiteral("postgresql://varnel@127.0.0.1:%1/varnel").arg(port),
                               out}));
        QCOMPARE(exporting.exitCode(), 1);
        QVERIFY2(exporting.err.contains("127.0.0.1 port " + port.toLatin1()),
                 exporting.err.constData());
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());

        // The same store reachable: the numbers come out.
        TestPg::Schema schema;
        {
            PostgresStore server(schema.uri());
            FaxRow row;
            row.fax = QStringLiteral("1-212-555-0187");
            QVERIFY(server.addFax(row));
        }
        ToolRun reachable;
        QVERIFY(reachable.run({QStringLiteral("export"), QStringLiteral("--store"), schema.uri(),
                               QStringLiteral("--type"), QStringLiteral("lines"), out}));
        QCOMPARE(reachable.exitCode(), 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("1-212-555-0187\r\n\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestPgStore)
#include "tst_pgstore.moc"
