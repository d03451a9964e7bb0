#include "SharedPasswordPrompt.h"

#include "frmZanvo_Login.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QWidget>

class SharedDevicePassword final : public PasswordSource {
public:
    explicit SharedDevicePassword(SharedPasswordPrompt &shared) : m_shared(shared) {}

    QString firstPassword() override { return tried(m_shared.lastTaken()); }
    std::optional<QString> passwordAfterDenial(int) override
    {
        const std::optional<QString> next = m_shared.next(m_tried);
        if (next)
            tried(*next);
        return next;
    }
    void passwordTaken(const QString &password) override { m_shared.taken(password); }

private:
    QString tried(const QString &password)
    {
        m_tried.append(password);
        return password;
    }

    SharedPasswordPrompt &m_shared;
    QStringList m_tried;
};

std::unique_ptr<PasswordSource> SharedPasswordPrompt::forDevice()
{
    return std::make_unique<SharedDevicePassword>(*this);
}

QString SharedPasswordPrompt::lastTaken() const
{
    const QMutexLocker lock(&m_mutex);
    return m_lastTaken;
}

void SharedPasswordPrompt::taken(const QString &password)
{
    const QMutexLocker lock(&m_mutex);
    m_lastTaken = password;
}

std::optional<QString> SharedPasswordPrompt::next(const QStringList &tried)
{
    // Held while the user is asked: a second device denied meanwhile waits, then tries what was typed.
    const QMutexLocker lock(&m_mutex);
    for (const QString &password : QStringList{m_lastTaken} + m_typed) {
        if (!tried.contains(password))
            return password;
    }
    if (m_cancelled)
        return std::nullopt;
    bool typedBefore = false;
    for (const QString &password : tried)
        typedBefore = typedBefore || !password.isEmpty();
    const std::optional<QString> typed = ask(typedBefore);
    if (typed)
        m_typed.append(*typed);
    else
        m_cancelled = true;
    return typed;
}

std::optional<QString> SharedPasswordPrompt::ask(bool wrongBefore)
{
    std::optional<QString> answer;
    const auto askNow = [&] {
        QString password;
        if (frmZanvo_Login::Ask(m_toolkit, m_parent, wrongBefore, password))
            answer = password;
    };
    // The dialog belongs to the window's thread; a worker waits for the answer.
    if (QThread::currentThread() == m_parent->thread())
        askNow();
    else
        QMetaObject::invokeMethod(m_parent, askNow, Qt::BlockingQueuedConnection);
    return answer;
}
