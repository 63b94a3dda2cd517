// The sleep inhibitor against a stand-in logind on a private system bus, and without any system bus.
#include "PrivateBus.h"
#include "TestHome.h"
#include "platform/SleepInhibitor.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// logind's Inhibit call: hands out the write end of a pipe and keeps the read end, so the test sees the
// lock dropped when the read end reports end of file.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    QList<int> readEnds;
    QStringList requests;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode)
    {
        requests << QStringList{what, who, why, mode}.join('|');
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        readEnds << ends[0];
        QDBusUnixFileDescriptor descriptor(ends[1]);
        ::close(ends[1]);
        return descriptor;
    }
};

// True when every writer of the pipe is gone.
bool writerClosed(int readEnd)
{
    pollfd entry{readEnd, POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0)
        return false;
    char byte;
    return ::read(readEnd, &byte, 1) == 0;
}

} // namespace

class TestSleepInhibitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void holdsUntilReleased();

private:
    TestSupport::PrivateBus m_bus;
    QThread m_serviceThread;
    FakeLogind *m_logind = nullptr;
};

void TestSleepInhibitor::initTestCase()
{
    QVERIFY(TestSupport::homeIsTemporary());
#ifdef QUILLET_NO_SYSTEM_BUS
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/quillet-test-system-bus");
#else
    if (!TestSupport::PrivateBus::available())
        QSKIP("dbus-daemon is needed");
    // A bus that plays the system bus for this process only.
    QVERIFY(m_bus.start());
    const QByteArray address = m_bus.address();
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

    // The stand-in answers on a thread of its own: the inhibitor's call blocks the test's thread.
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromLatin1(address), "fake-logind");
    QVERIFY(service.isConnected());
    m_logind = new FakeLogind;
    m_logind->moveToThread(&m_serviceThread);
    m_serviceThread.start();
    QVERIFY(service.registerObject("/org/freedesktop/login1", m_logind, QDBusConnection::ExportAllSlots));
    QVERIFY(service.registerService("org.freedesktop.login1"));
#endif
}

void TestSleepInhibitor::cleanupTestCase()
{
    m_serviceThread.quit();
    m_serviceThread.wait();
    delete m_logind;
    m_bus.stop();
}

void TestSleepInhibitor::holdsUntilReleased()
{
#ifdef QUILLET_NO_SYSTEM_BUS
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("Sleep is not held off during uploads: .*"));
    SleepInhibitor inhibitor;
    inhibitor.acquire("Uploading a demo");
    QVERIFY(!inhibitor.isHeld());
    // One line in the log, not one per upload.
    inhibitor.acquire("Uploading a demo");
    inhibitor.release();
    QVERIFY(!inhibitor.isHeld());
#else
    {
        SleepInhibitor inhibitor;
        inhibitor.acquire("Uploading a demo");
        QVERIFY(inhibitor.isHeld());
        inhibitor.acquire("Uploading a demo"); // held already: no second lock
        QCOMPARE(m_logind->requests, QStringList{"sleep|Quillet|Uploading a demo|block"});
        QCOMPARE(m_logind->readEnds.size(), 1);
        QVERIFY(!writerClosed(m_logind->readEnds.first()));
        inhibitor.release();
        QVERIFY(!inhibitor.isHeld());
        QTRY_VERIFY(writerClosed(m_logind->readEnds.first()));

        inhibitor.acquire("Uploading a demo");
        QCOMPARE(m_logind->readEnds.size(), 2);
        QVERIFY(!writerClosed(m_logind->readEnds.last()));
    }
    // Going out of scope lets go as well.
    QTRY_VERIFY(writerClosed(m_logind->readEnds.last()));
#endif
}

QTEST_GUILESS_MAIN(TestSleepInhibitor)
#include "TestSleepInhibitor.moc"
