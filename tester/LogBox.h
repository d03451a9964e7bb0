#pragma once
// The tester's log: a read-only multi-line box whose text() is exactly what was added, CR LF line ends
// included. The text document underneath turns line ends into paragraphs, so the box keeps the exact text
// itself rather than reading it back from the document.

#include <QPlainTextEdit>
#include <QString>

class LogBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogBox(QWidget *parent = nullptr);

    // Everything added since the last clearText(), character for character.
    QString text() const { return m_text; }

    // Adds the text after the last character and scrolls to it.
    void addText(const QString &text);

    void clearText();

private:
    QString m_text;
};
