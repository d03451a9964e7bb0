/*
 * Plays the user from queues: each message box or modal dialog is recorded, then takes the front
 * answer or handler.
 */
#include "ScriptedToolkit.h"

#include <QDialog>
#include <QMetaObject>

namespace ui {

Answer ScriptedToolkit::message(const MessageRequest &request)
{
    messages.append(request);
    busyDepthAtMessages.append(busyDepth);
    if (!answers.isEmpty())
        return answers.takeFirst();
    return request.buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

int ScriptedToolkit::showModal(QDialog &dialog)
{
    modalDialogs.append(QString::fromLatin1(dialog.metaObject()->className()));
    // show() does not clear the result of an earlier showing, so an old Accepted could be
    // returned.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (!modalHandlers.isEmpty()) {
        // Taken off the list first, so a dialog opened inside the handler gets the next one.
        const ModalHandler handler = modalHandlers.takeFirst();
        handler(dialog);
    }
    if (dialog.isVisible())
        dialog.reject();
    return dialog.result();
}

void ScriptedToolkit::pushBusyPointer()
{
    ++busyDepth;
    ++busyPointerUses;
}

void ScriptedToolkit::popBusyPointer()
{
    --busyDepth;
}

} // namespace ui
