// For scripts/screenshot-terminal only: opens the data terminal for one device, waits until its readings
// have come in (time stamps on), opens the status window of the same device beside it, waits for its first
// refresh, and saves one picture of both windows side by side.
//
//   varo-terminal-screenshot IP FILE.png

#include "Grid.h"
#include "QtToolkit.h"
#include "frmZanvo_RountingStatus.h"
#include "frmZanvo_Terminal.h"
#include "ucVaro.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdio>

namespace {

constexpr int WaitMs = 15000;
constexpr int Gap = 16;

QImage sideBySide(const QPixmap &left, const QPixmap &right)
{
    QImage picture(left.width() + Gap + right.width(), qMax(left.height(), right.height()), QImage::Format_ARGB32);
    picture.fill(QColor(64, 64, 64));
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(left.width() + Gap, 0, right);
    return picture;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: varo-terminal-screenshot IP FILE.png\n");
        return 2;
    }
    ui::QtToolkit toolkit;
    frmZanvo_Terminal terminal(toolkit, [] { return std::make_unique<ucVaro>(); });
    terminal.setIP_Address(args[1]);
    terminal.chkTimeStamps->setChecked(true);
    terminal.chkLineEnds->setChecked(true);
    terminal.show();
    if (!QTest::qWaitFor([&] { return terminal.txtView->document()->lineCount() > 6; }, WaitMs)) {
        std::fprintf(stderr, "varo-terminal-screenshot: no readings from %s\n", qPrintable(args[1]));
        return 3;
    }
    terminal.txtSend->setText(QStringLiteral("P"));

    ucVaro varo;
    frmZanvo_RountingStatus status(toolkit, varo);
    status.setIP_Address(args[1]);
    status.show();
    if (!QTest::qWaitFor([&] { return status.grd->rowCount() == frmZanvo_RountingStatus::RowCount; }, WaitMs)) {
        std::fprintf(stderr, "varo-terminal-screenshot: no status from %s\n", qPrintable(args[1]));
        return 3;
    }
    status.grd->setFocus();
    status.grd->setCurrentCell(4, 1); // "Connection State", with its explanation below
    QTest::qWait(300);                // paint
    return sideBySide(terminal.grab(), status.grab()).save(args[2]) ? 0 : 4;
}
