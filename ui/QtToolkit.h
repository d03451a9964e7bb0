#pragma once
// The Toolkit the program runs with: real message boxes, the application-wide busy pointer and
// QDialog::exec for modal showing.

#include "Toolkit.h"

namespace ui {

class QtToolkit final : public Toolkit {
public:
    // Shows a QMessageBox over the active window; an empty title gives the application's own title.
    Answer message(const MessageRequest &request) override;
    int showModal(QDialog &dialog) override;

protected:
    void pushBusyPointer() override;
    void popBusyPointer() override;
};

} // namespace ui
