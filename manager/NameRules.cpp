#include "NameRules.h"

#include <QLineEdit>

#include <algorithm>

namespace {

// A character that must never be typed into an owner or device name: the device's echo reply separates its
// fields with "/", so a stored "/" would break every later scan and status read of that device; control
// characters would break the reply's lines.
bool breaksEchoReply(QChar c)
{
    return c == u'/' || c.category() == QChar::Other_Control;
}

qsizetype countBreaking(const QString &text)
{
    return std::count_if(text.cbegin(), text.cend(), breaksEchoReply);
}

} // namespace

NameRules::NameRules(QLineEdit *box, QObject *parent) : QValidator(parent)
{
    QObject::connect(box, &QLineEdit::textChanged, this, [this](const QString &text) { m_before = text; });
}

void NameRules::setRules(bool name, int limit)
{
    m_name = name;
    m_limit = limit;
}

QValidator::State NameRules::validate(QString &input, int &position) const
{
    Q_UNUSED(position);
    if (!m_name)
        return Acceptable;
    if (countBreaking(input) > countBreaking(m_before))
        return Invalid;
    if (m_limit >= 0 && input.size() > m_limit && input.size() > m_before.size())
        return Invalid;
    return Acceptable;
}
