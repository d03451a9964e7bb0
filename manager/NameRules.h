#pragma once
// The validator of the name boxes that the settings window edits in place.

#include <QString>
#include <QValidator>

class QLineEdit;

// What typing may do to a name: neither make it longer than its limit nor add a character that breaks the
// echo reply. A text that the program puts in (the cell's own text, an error text included) is never cut:
// it may be shortened or typed over, but typing never lengthens it past the limit.
class NameRules final : public QValidator {
public:
    NameRules(QLineEdit *box, QObject *parent);

    // A name box (limit < 0: no limit); any other box takes what is typed.
    void setRules(bool name, int limit);

    State validate(QString &input, int &position) const override;

private:
    QString m_before; // the box's text before the change being checked
    bool m_name = false;
    int m_limit = -1; // no limit
};
