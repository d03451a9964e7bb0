#pragma once
// The few window-toolkit services the windows rely on, behind one interface: message boxes, the busy
// pointer, showing a dialog modally, and reporting an unexpected error. The real implementation uses
// QMessageBox, the override cursor and QDialog::exec; tests use ScriptedToolkit, which records message
// boxes, answers them from a script and hands modally shown dialogs to the test.

#include <QString>

#include <exception>
#include <functional>

class QDialog;

namespace ui {

enum class Icon { None, Information, Warning };
enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

struct MessageRequest {
    QString text;
    QString title; // empty: the application's own title
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

class Toolkit;

// Shows the busy pointer while it lives; the normal pointer comes back on every way out of the scope.
class BusyPointer {
public:
    explicit BusyPointer(Toolkit &toolkit);
    ~BusyPointer();
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    Toolkit &m_toolkit;
};

class Toolkit {
public:
    virtual ~Toolkit();

    // Shows a message box and returns the button pressed.
    virtual Answer message(const MessageRequest &request) = 0;

    // Shows the dialog modally; returns when it has closed, with its result (QDialog::Accepted/Rejected).
    virtual int showModal(QDialog &dialog) = 0;

    // Convenience: a warning with an OK button, as device failures are reported.
    void warn(const QString &text, const QString &title = {});

    // Runs one window operation; an unexpected error ends it and is shown in a message box whose text is
    // the error's description and whose title is its number (OK button). Busy pointers held inside the
    // operation are released by their scopes before the message shows.
    void runGuarded(const std::function<void()> &operation);

    // Text and number shown for an unexpected error.
    static QString errorDescription(const std::exception &error);
    static int errorNumber(const std::exception &error);

protected:
    friend class BusyPointer;
    virtual void pushBusyPointer() = 0;
    virtual void popBusyPointer() = 0;
};

} // namespace ui
