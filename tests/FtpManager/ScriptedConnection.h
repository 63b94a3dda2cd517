#pragma once

#include "FtpManager/TransferConnection.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

// What scripted connections answer and what they saw, shared by all of them.
// An outcome per try of a file (by file name): "ok", "connect" (cannot connect or log in), "connect:<text>"
// (the same, with the socket's text), "hang" (answers only a cancel), "slow:<ms>:<outcome>" (answers late),
// "tooMany:<n>" (reports the server's connection limit, then succeeds) or any other text, which is a failure
// with that response. Tries beyond the script succeed. A
// file set to wait for others answers each try only after some other file has been answered since its own
// previous answer, so that its failures never come in a row.
class TransferScript
{
public:
    void setOutcomes(const QString &fileName, const QStringList &outcomes);
    void setDefaultOutcome(const QString &outcome) { m_defaultOutcome = outcome; }
    void setAnswerDelayMs(int ms) { m_answerDelayMs = ms; }
    void setWaitsForOthers(const QString &fileName);

    struct Start
    {
        QString fileName;
        QString destination;
        int connectionNumber;
        int inFlightBefore;
    };
    QList<Start> starts() const;
    QStringList startedNames() const;
    int startCount(const QString &fileName) const;
    QList<int> createdNumbers() const;
    int alive() const { return m_alive; }
    // The threads that made, called or deleted a connection, and those the connections belonged to then.
    QSet<QThread *> threads() const;

    // Called by the connections.
    QString begin(const QString &fileName, const QString &destination, int connectionNumber);
    bool mayAnswer(const QString &fileName) const;
    void answered(const QString &fileName);
    void finish() { --m_inFlight; }
    void created(int number);
    void destroyed();
    void seenOn(const QObject *connection);
    int answerDelayMs() const { return m_answerDelayMs; }

private:
    mutable QMutex m_mutex;
    QHash<QString, QStringList> m_outcomes;
    QHash<QString, int> m_tries;
    QString m_defaultOutcome = QStringLiteral("ok");
    QSet<QString> m_waitingForOthers;
    QStringList m_answered;
    QList<Start> m_starts;
    QList<int> m_created;
    QSet<QThread *> m_threads;
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_alive{0};
    int m_answerDelayMs = 2;
};

class ScriptedConnection : public TransferConnection
{
    Q_OBJECT
public:
    ScriptedConnection(std::shared_ptr<TransferScript> script, int connectionNumber);
    ~ScriptedConnection() override;

    void startTransfer(const TransferConnection::Request &request) override;
    void cancel() override;

private:
    void answer(const QString &fileName, const QString &outcome);

    std::shared_ptr<TransferScript> m_script;
    int m_connectionNumber;
    bool m_inFlight = false;
};

// Connections share the script, so one that outlives its test still has it.
inline TransferConnectionFactory scriptedFactory(const std::shared_ptr<TransferScript> &script)
{
    return [script](const ConnectionSettings &, int connectionNumber) -> TransferConnection * {
        return new ScriptedConnection(script, connectionNumber);
    };
}
