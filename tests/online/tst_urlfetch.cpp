// The URL fetch through real libcurl against a real FTP server on loopback.
#include "fakeftpserver.h"
#include "ftpserverfixture.h"
#include "stderrcapture.h"
#include "urlfetch.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <curl/curl.h>

namespace {
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

UpdateServer loopback(quint16 port)
{
    UpdateServer server;
    server.host = "127.0.0.1";
    server.port = port;
    server.connectTimeoutMs = 1000;
    server.stallTimeoutMs = 1000;
    return server;
}
} // namespace

class TestUrlFetch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void url();
    void fetchIntoCacheFolder_data();
    void fetchIntoCacheFolder();
    void failuresLeaveOldFileAlone_data();
    void failuresLeaveOldFileAlone();
    void emptyServerFileMakesNoFile();
    void brokenTransferLeavesNoImage();
    void silentServerIsBounded_data();
    void silentServerIsBounded();
    void pathOutsideTheFolderIsRefused();

private:
    FtpServerFixture server;
    QTemporaryDir *app = nullptr;
    QString cache; // the program's "file/" folder, ending in "/"
    const QByteArray image = QByteArray(50000, 'b') + QByteArray("\r\n\x00\xff", 4);
};

void TestUrlFetch::initTestCase()
{
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.put("VKP3000/VKP3000.txt", "3106\r\nnotes\r\n"));
    QVERIFY(server.put("VKP3000/3106.bin", image));
    QVERIFY(server.put("VKP2000/VKP2000.txt", "2050\n"));
    QVERIFY(server.put("empty.txt", QByteArray()));
}

void TestUrlFetch::init()
{
    delete app;
    app = new QTemporaryDir;
    cache = app->filePath("file") + "/";
    QVERIFY(QDir().mkpath(cache + "VKP3000"));
    QVERIFY(QDir().mkpath(cache + "VKP2000"));
}

void TestUrlFetch::url()
{
    UrlFetch fetch(loopback(2121));
    QCOMPARE(fetch.Url("VKP3000/VKP3000.txt"),
             QString("ftp://ftp:kwx@127.0.0.1:2121/VKP3000/VKP3000.txt"));
    QCOMPARE(fetch.Url("/VKP2000/VKP2000.txt"),
             QString("ftp://ftp:kwx@127.0.0.1:2121//VKP2000/VKP2000.txt"));
    QCOMPARE(fetch.Url("a b#c.bin"), QString("ftp://ftp:kwx@127.0.0.1:2121/a%20b%23c.bin"));
}

void TestUrlFetch::fetchIntoCacheFolder_data()
{
    QTest::addColumn<QString>("serverPath");
    QTest::addColumn<QString>("localName");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("version file") << "VKP3000/VKP3000.txt"
                                  << "VKP3000/VKP3000.txt" << QByteArray("3106\r\nnotes\r\n");
    QTest::newRow("from the server root") << "/VKP2000/VKP2000.txt"
                                          << "VKP2000/VKP2000.txt" << QByteArray("2050\n");
    QTest::newRow("image") << "VKP3000/3106.bin"
                           << "VKP3000/3106.bin" << image;
}

void TestUrlFetch::fetchIntoCacheFolder()
{
    QFETCH(QString, serverPath);
    QFETCH(QString, localName);
    QFETCH(QByteArray, content);

    QCOMPARE(UrlFetch(server.server()).Fetch(serverPath, cache), 0);
    QCOMPARE(readFile(cache + localName), content);
    QVERIFY(!QFile::exists(cache + localName + ".part"));
}

void TestUrlFetch::failuresLeaveOldFileAlone_data()
{
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QString>("serverPath");
    QTest::addColumn<int>("result");

    QTest::newRow("missing on the server")
        << true << "VKP3000/9999.bin" << int(CURLE_REMOTE_FILE_NOT_FOUND);
    QTest::newRow("missing folder on the server")
        << true << "VKP9000/VKP9000.txt" << int(CURLE_REMOTE_ACCESS_DENIED);
    QTest::newRow("unreachable server")
        << false << "VKP3000/3106.bin" << int(CURLE_COULDNT_CONNECT);
}

void TestUrlFetch::failuresLeaveOldFileAlone()
{
    QFETCH(bool, serverUp);
    QFETCH(QString, serverPath);
    QFETCH(int, result);

    const QString local = cache + serverPath;
    QVERIFY(QDir().mkpath(QFileInfo(local).path()));
    QVERIFY(writeFile(local, "from an earlier run"));
    const UpdateServer target = serverUp ? server.server() : loopback(ClosedPort());

    StderrCapture capture;
    const int got = UrlFetch(target).Fetch(serverPath, cache);
    const QByteArray printed = capture.finish();
    QCOMPARE(got, result);
    QVERIFY2(printed.contains(QByteArray("curl told us ") + QByteArray::number(result) + "\n"),
             printed.right(300).constData());
    QCOMPARE(readFile(local), QByteArray("from an earlier run"));

    // And without an old file, none is made.
    QVERIFY(QFile::remove(local));
    UrlFetch(target).Fetch(serverPath, cache);
    QVERIFY(!QFile::exists(local));
    QVERIFY(!QFile::exists(local + ".part"));
}

void TestUrlFetch::emptyServerFileMakesNoFile()
{
    QCOMPARE(UrlFetch(server.server()).Fetch("empty.txt", cache), 0);
    QVERIFY(!QFile::exists(cache + "empty.txt"));
}

void TestUrlFetch::brokenTransferLeavesNoImage()
{
    // SIZE says the whole image, the data connection closes half way.
    FakeFtpOptions options;
    options.files["VKP3000/3106.bin"] = image.toStdString();
    options.dataLimit = image.size() / 2;
    FakeFtpServer fake(options);
    const QString local = cache + "VKP3000/3106.bin";
    QVERIFY(writeFile(local, "old image"));

    const int result = UrlFetch(loopback(fake.port())).Fetch("VKP3000/3106.bin", cache);
    QCOMPARE(result, int(CURLE_PARTIAL_FILE));
    QCOMPARE(readFile(local), QByteArray("old image"));
    QVERIFY(!QFile::exists(local + ".part"));
}

void TestUrlFetch::silentServerIsBounded_data()
{
    QTest::addColumn<QString>("silentFrom"); // empty: no greeting at all

    QTest::newRow("no greeting") << QString();
    QTest::newRow("no answer to RETR") << "RETR";
}

void TestUrlFetch::silentServerIsBounded()
{
    QFETCH(QString, silentFrom);
    FakeFtpOptions options;
    options.files["VKP3000/VKP3000.txt"] = "3106\n";
    options.silent = silentFrom.isEmpty();
    options.silentFrom = silentFrom.toStdString();
    FakeFtpServer fake(options);

    QElapsedTimer clock;
    clock.start();
    const UpdateServer target = loopback(fake.port());
    const int result = UrlFetch(target).Fetch("VKP3000/VKP3000.txt", cache);
    qInfo("silent server (%s): libcurl gave %d after %lld ms (time-outs %d ms, %d ms)",
          QTest::currentDataTag(), result, clock.elapsed(), target.connectTimeoutMs,
          target.stallTimeoutMs);
    QCOMPARE(result, int(CURLE_OPERATION_TIMEDOUT));
    QVERIFY(!QFile::exists(cache + "VKP3000/VKP3000.txt"));
}

void TestUrlFetch::pathOutsideTheFolderIsRefused()
{
    QVERIFY(server.put("x", "escaped"));
    QVERIFY(server.put("3106/y", "escaped"));
    const QStringList hostile = {"../../x", "VKP3000/../../x", "../file2/x"};
    for (const QString &path : hostile) {
        QCOMPARE(UrlFetch(server.server()).Fetch(path, cache), int(CURLE_WRITE_ERROR));
    }
    // Nothing new beside the cache folder or above it.
    QCOMPARE(QDir(app->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"file"});
    QVERIFY(!QFile::exists(QFileInfo(app->path()).path() + "/x"));
}

QTEST_GUILESS_MAIN(TestUrlFetch)
#include "tst_urlfetch.moc"
