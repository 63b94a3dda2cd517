#include "ScriptedConnection.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QTimer>

void TransferScript::setOutcomes(const QString &fileName, const QStringList &outcomes)
{
    QMutexLocker locker(&m_mutex);
    m_outcomes.insert(fileName, outcomes);
}

void TransferScript::setWaitsForOthers(const QString &fileName)
{
    QMutexLocker locker(&m_mutex);
    m_waitingForOthers.insert(fileName);
}

bool TransferScript::mayAnswer(const QString &fileName) const
{
    QMutexLocker locker(&m_mutex);
    if (!m_waitingForOthers.contains(fileName))
        return true;
    const int lastOwn = m_answered.lastIndexOf(fileName);
    return m_answered.size() - lastOwn - 1 > 0;
}

void TransferScript::answered(const QString &fileName)
{
    QMutexLocker locker(&m_mutex);
    m_answered.append(fileName);
}

QList<TransferScript::Start> TransferScript::starts() const
{
    QMutexLocker locker(&m_mutex);
    return m_starts;
}

QStringList TransferScript::startedNames() const
{
    QStringList names;
    for (const Start &start : starts())
        names << start.fileName;
    return names;
}

int TransferScript::startCount(const QString &fileName) const
{
    return startedNames().count(fileName);
}

QList<int> TransferScript::createdNumbers() const
{
    QMutexLocker locker(&m_mutex);
    return m_created;
}

QSet<QThread *> TransferScript::threads() const
{
    QMutexLocker locker(&m_mutex);
    return m_threads;
}

QString TransferScript::begin(const QString &fileName, const QString &destination, int connectionNumber)
{
    QMutexLocker locker(&m_mutex);
    const int tryIndex = m_tries[fileName]++;
    m_starts.append({fileName, destination, connectionNumber, m_inFlight++});
    return m_outcomes.value(fileName).value(tryIndex, m_defaultOutcome);
}

void TransferScript::created(int number)
{
    QMutexLocker locker(&m_mutex);
    m_created.append(number);
    ++m_alive;
}

void TransferScript::destroyed()
{
    --m_alive;
}

void TransferScript::seenOn(const QObject *connection)
{
    QMutexLocker locker(&m_mutex);
    m_threads.insert(QThread::currentThread());
    m_threads.insert(connection->thread());
}

ScriptedConnection::ScriptedConnection(std::shared_ptr<TransferScript> script, int connectionNumber)
    : m_script(std::move(script)), m_connectionNumber(connectionNumber)
{
    m_script->created(connectionNumber);
    m_script->seenOn(this);
}

ScriptedConnection::~ScriptedConnection()
{
    if (m_inFlight)
        m_script->finish();
    m_script->seenOn(this);
    m_script->destroyed();
}

void ScriptedConnection::startTransfer(const TransferConnection::Request &request)
{
    m_script->seenOn(this);
    const QString fileName = QFileInfo(request.source).fileName();
    const QString outcome = m_script->begin(fileName, request.destination, m_connectionNumber);
    m_inFlight = true;
    if (outcome == QLatin1String("hang"))
        return;
    int delay = m_script->answerDelayMs();
    QString result = outcome;
    if (outcome.startsWith(QLatin1String("slow:"))) {
        delay = outcome.section(QLatin1Char(':'), 1, 1).toInt();
        result = outcome.section(QLatin1Char(':'), 2);
    }
    QTimer::singleShot(delay, this, [this, result, fileName] { answer(fileName, result); });
}

void ScriptedConnection::answer(const QString &fileName, const QString &outcome)
{
    if (!m_inFlight)
        return;
    if (!m_script->mayAnswer(fileName)) {
        QTimer::singleShot(1, this, [this, outcome, fileName] { answer(fileName, outcome); });
        return;
    }
    m_inFlight = false;
    m_script->answered(fileName);
    m_script->finish();
    {
        if (outcome == QLatin1String("ok")) {
            emit uploadComplete(true, QString());
        } else if (outcome == QLatin1String("connect")) {
            emit connectionFailed(QStringLiteral("ERROR - Connection refused"));
        } else if (outcome.startsWith(QLatin1String("connect:"))) {
            emit connectionFailed(outcome.mid(8));
        } else if (outcome.startsWith(QLatin1String("tooMany:"))) {
            emit tooManyIPConnections(outcome.mid(8).toInt());
            emit uploadComplete(true, QString());
        } else {
            emit uploadComplete(false, outcome);
        }
    }
}

void ScriptedConnection::cancel()
{
    m_script->seenOn(this);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_inFlight) {
                m_inFlight = false;
                m_script->finish();
            }
            emit cancelled();
        },
        Qt::QueuedConnection);
}
