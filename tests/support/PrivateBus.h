#pragma once

#include <QByteArray>
#include <QProcess>

namespace TestSupport {

// A D-Bus daemon of the test's own, listening in the temporary home, so that a test never reaches the bus
// of a real session or the system's. stop() or the destructor ends it.
class PrivateBus
{
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    enum class Services {
        // The system's activatable services, as a desktop session has them (a Secret Service among them
        // where GNOME Keyring is installed).
        Installed,
        // None: nothing on the bus but what the test starts itself.
        None,
    };

    static bool available();
    // Starts the daemon and waits (bounded) for its address; false when it could not start.
    bool start(Services services = Services::Installed);
    void stop();
    // "unix:path=...", for DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS.
    QByteArray address() const { return m_address; }

private:
    QProcess m_process;
    QByteArray m_address;
};

// GNOME Keyring's secret service on a private bus, its login keyring made and unlocked with password(),
// so that writing a secret never asks anyone. stop() or the destructor ends it, also when it was paused.
class TestKeyring
{
public:
    TestKeyring() = default;
    ~TestKeyring();
    TestKeyring(const TestKeyring &) = delete;
    TestKeyring &operator=(const TestKeyring &) = delete;

    static bool available();
    static QByteArray password() { return "test-keyring-password"; }
    // Starts the daemon on the bus and waits (bounded) until its login keyring exists.
    bool start(const QByteArray &busAddress);
    void stop();
    // For pausing the daemon (SIGSTOP) as a keyring that does not answer.
    qint64 processId() const { return m_process.processId(); }
    // Locks the login keyring, or unlocks it with password() without a prompt, through this process's
    // session bus (set to the keyring's bus before the first use); true once it is in that state.
    static bool lockLoginKeyring();
    static bool unlockLoginKeyring();

private:
    QProcess m_process;
};

} // namespace TestSupport
