#pragma once
// A Toolkit for tests: records every message box and answers it from a script, counts the busy pointer,
// and hands each modally shown dialog to a handler of the test, which fills the real dialog's controls
// and accepts or rejects it.

#include "Toolkit.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace ui {

class ScriptedToolkit final : public Toolkit {
public:
    using ModalHandler = std::function<void(QDialog &)>;

    Answer message(const MessageRequest &request) override;
    int showModal(QDialog &dialog) override;

    // Every message box shown, in order.
    QList<MessageRequest> messages;
    // Answers for the next message boxes, front first; when none is left, OK (or Yes for Yes/No).
    QList<Answer> answers;

    // Handlers for the next modal dialogs, front first. A handler gets the real dialog; it may set its
    // controls and call accept() or reject(). A dialog with no handler, or left open by its handler, is
    // rejected (as if closed by its close box).
    QList<ModalHandler> modalHandlers;
    // Class names of every dialog shown modally, in order.
    QStringList modalDialogs;

    int busyDepth = 0;       // busy pointers held now
    int busyPointerUses = 0; // busy pointers taken so far
    // Runs at each message box with the busy depth at that moment (tests check the pointer is normal).
    QList<int> busyDepthAtMessages;

protected:
    void pushBusyPointer() override;
    void popBusyPointer() override;
};

} // namespace ui
