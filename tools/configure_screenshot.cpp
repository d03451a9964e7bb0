// For scripts/screenshot-configure only: "Configure selected devices" for twelve simulated devices (a fleet on
// fake sockets, so nothing goes on any network), with the values read from the first one and a few settings
// ticked, saved as a picture.
//
//   configure_screenshot FILE

#include "FakeDeviceFleet.h"
#include "QtToolkit.h"
#include "frmZanvo_Configure.h"

#include <QApplication>
#include <QPixmap>
#include <QTableWidget>
#include <QTest>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varo Manager"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: configure_screenshot FILE\n");
        return 2;
    }
    const QString first = QStringLiteral("198.18.0.10");
    FakeDeviceFleet fleet(12, first);
    const QList<std::pair<QString, QString>> preset{
        {QStringLiteral("ON"), QStringLiteral("Line 1")},     {QStringLiteral("DN"), QStringLiteral("Press")},
        {QStringLiteral("BR"), QStringLiteral("7")},          {QStringLiteral("CT"), QStringLiteral("15")},
        {QStringLiteral("DI"), QStringLiteral("198.18.0.1")}, {QStringLiteral("DP"), QStringLiteral("8000")}};
    for (const auto &[code, value] : preset)
        fleet.setValue(first, code, value);

    ui::QtToolkit toolkit;
    frmZanvo_Configure dialog(toolkit, fleet.factory(), fleet.ips());
    dialog.resize(720, 720);
    dialog.show();
    dialog.ReadFromDevice();
    if (!QTest::qWaitFor([&] { return !dialog.isReading(); }, 20000)) {
        std::fprintf(stderr, "configure_screenshot: the reading did not end\n");
        return 1;
    }
    for (const QString &code : {QStringLiteral("ON"), QStringLiteral("CT"), QStringLiteral("DP")})
        dialog.setTicked(code, true);
    dialog.editValue(QStringLiteral("DI"), QStringLiteral("198.18.0.2"));
    dialog.grdValues->setFocus();
    dialog.grdValues->setCurrentCell(dialog.rowOf(QStringLiteral("CT")), frmZanvo_Configure::ValueColumn);
    dialog.grdValues->scrollToTop();
    QTest::qWait(200);
    return dialog.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
