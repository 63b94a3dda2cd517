#pragma once

#include <QStringList>
#include <QtGlobal>

namespace TestSupport {

// Keeps the text of every message logged while it is on (from any thread) instead of printing it, so that a
// test can check what was or was not logged. One at a time; the handler before it comes back at stop().
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    void stop();
    QStringList messages() const;

private:
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &message);

    QtMessageHandler m_previous = nullptr;
    bool m_on = false;
};

} // namespace TestSupport
