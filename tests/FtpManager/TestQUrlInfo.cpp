// The remote entry record: defaults, deep copies, equality and its trip through queued signals.
#include "FtpManager/QUrlInfo.h"

#include <QThread>
#include <QtTest>

// Declares only a signal whose argument is a list of entries, so a queued connection has to copy
// QUrlInfo values from one thread to another.
class Emitter : public QObject
{
    Q_OBJECT
signals:
    void entries(QList<QUrlInfo> list);
};

class TestQUrlInfo : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void copiesAreDeep();
    void equality_data();
    void equality();
    void travelsThroughQueuedSignals();
};

void TestQUrlInfo::defaults()
{
    // A record that no setter has touched is invalid, and every flag on it reads false.
    const QUrlInfo empty;
    QVERIFY(!empty.isValid());
    QVERIFY(!empty.isFile());
    QVERIFY(!empty.isDir());
    QCOMPARE(empty.name(), QString());
    QCOMPARE(empty.owner(), QString());

    // The first setter brings the defaults of a filled record.
    QUrlInfo named;
    named.setName("index.html");
    QVERIFY(named.isFile());
    QVERIFY(named.isReadable());
    QVERIFY(named.isWritable());
    QVERIFY(!named.isExecutable());
    QVERIFY(!named.isSymLink());
    QCOMPARE(named.permissions(), 0);
    QCOMPARE(named.size(), 0);
    QVERIFY(!named.lastModified().isValid());

    QUrlInfo folder;
    folder.setName("assets");
    folder.setDir(true);
    QVERIFY(folder.isDir());
    // setDir(true) does not clear the file flag that the first setter turned on, so a folder
    // reports both isDir and isFile.
    QVERIFY(folder.isFile());
}

void TestQUrlInfo::copiesAreDeep()
{
    QUrlInfo original;
    original.setName("a");
    original.setSize(10);
    // Copy construction is checked here and assignment below: edits to the new record must not
    // show through in the original's name, size or owner.
    QUrlInfo copy(original);
    copy.setName("b");
    copy.setSize(20);
    QCOMPARE(original.name(), QString("a"));
    QCOMPARE(original.size(), 10);

    QUrlInfo assigned;
    assigned = original;
    assigned.setOwner("someone");
    QCOMPARE(original.owner(), QString());

    // Assigning an empty record empties the target.
    assigned = QUrlInfo();
    QVERIFY(!assigned.isValid());
    QCOMPARE(assigned, QUrlInfo());
    // Assigning an empty record to itself must leave it empty and invalid.
    assigned = assigned;
    QVERIFY(!assigned.isValid());
}

void TestQUrlInfo::equality_data()
{
    // Each row names the one field the test changes on the copy; only the empty change keeps the
    // two equal, so operator== must look at every field listed.
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("equal");
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("name") << "name" << false;
    QTest::newRow("permissions") << "permissions" << false;
    QTest::newRow("owner") << "owner" << false;
    QTest::newRow("group") << "group" << false;
    QTest::newRow("size") << "size" << false;
    QTest::newRow("time") << "time" << false;
    QTest::newRow("dir") << "dir" << false;
    QTest::newRow("file") << "file" << false;
    QTest::newRow("link") << "link" << false;
    QTest::newRow("writable") << "writable" << false;
    QTest::newRow("readable") << "readable" << false;
}

void TestQUrlInfo::equality()
{
    QFETCH(QString, change);
    QFETCH(bool, equal);
    QUrlInfo base;
    base.setName("page.html");
    base.setPermissions(0644);
    base.setOwner("web");
    base.setGroup("www");
    base.setSize(1234);
    base.setLastModified(QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC));
    QUrlInfo other(base);
    // The flag rows move a value away from what the first setter set, since base never sets those
    // flags itself: for example, file goes from true to false and dir from false to true.
    if (change == "name")
        other.setName("other.html");
    else if (change == "permissions")
        other.setPermissions(0600);
    else if (change == "owner")
        other.setOwner("root");
    else if (change == "group")
        other.setGroup("root");
    else if (change == "size")
        other.setSize(1);
    else if (change == "time")
        other.setLastModified(QDateTime(QDate(2026, 1, 2), QTime(3, 5), Qt::UTC));
    else if (change == "dir")
        other.setDir(true);
    else if (change == "file")
        other.setFile(false);
    else if (change == "link")
        other.setSymLink(true);
    else if (change == "writable")
        other.setWritable(false);
    else if (change == "readable")
        other.setReadable(false);
    QCOMPARE(base == other, equal);
    QCOMPARE(base != other, !equal);
    // A filled record never equals an empty one, whichever side it is compared from.
    QVERIFY(!(base == QUrlInfo()));
    QVERIFY(!(QUrlInfo() == base));
}

void TestQUrlInfo::travelsThroughQueuedSignals()
{
    // Registered before the connection and the emit, since a queued connection copies its argument
    // into an event for the receiver's thread.
    QUrlInfo::registerMetaTypes();
    QUrlInfo entry;
    entry.setName("remote.bin");
    entry.setSize(42);
    Emitter emitter;
    QThread thread;
    QObject receiver;
    // The lambda runs in the thread of its context object, so moving receiver makes the slot run
    // on the worker thread.
    receiver.moveToThread(&thread);
    QList<QUrlInfo> received;
    // Atomic because it is written on the worker thread and polled on the test thread.
    std::atomic_bool arrived{false};
    QObject::connect(
        &emitter, &Emitter::entries, &receiver,
        [&](const QList<QUrlInfo> &list) {
            received = list;
            arrived = true;
        },
        Qt::QueuedConnection);
    thread.start();
    emit emitter.entries({entry});
    QTRY_VERIFY(arrived.load());
    // The thread is stopped and joined before received is read, so the worker no longer touches
    // it.
    thread.quit();
    QVERIFY(thread.wait(5000));
    QCOMPARE(received.size(), 1);
    // The entry that crossed the thread compares equal, field by field, to the one that was sent.
    QCOMPARE(received.first(), entry);
}

QTEST_GUILESS_MAIN(TestQUrlInfo)
#include "TestQUrlInfo.moc"
