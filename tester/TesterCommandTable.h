#pragma once
// What the tester window is made of, as data: every setting row (caption, value control, its "G" and "S"
// buttons with the component member each calls and the kind of argument it takes, note), the wide buttons
// of the connection frame, and the plain commands. The window builds its controls and binds its buttons
// from these tables alone.

#include "ucVaro.h"

#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace tester {

// Initial text of the device address boxes: the first device of the project's private test network.
inline const QString DefaultDeviceAddress = QStringLiteral("198.18.0.10");
// Initial text of the MAC box of the assign command: a sample in the dotted form the devices take.
inline const QString SampleMacAddress = QStringLiteral("0.2.3.4.5.6");

// --- What a button calls, and how its argument is read from the controls ----------------------------------
// The first argument of every member is the IP box's text. Each kind fixes the member's signature, so a row
// cannot pair a member with an argument of the wrong type.

using IpMember = void (ucVaro::*)(const QString &i_sIP);
using TextMember = void (ucVaro::*)(const QString &i_sIP, const QString &value);
using Int16Member = void (ucVaro::*)(const QString &i_sIP, qint16 value);
using PinStatusMember = void (ucVaro::*)(const QString &i_sIP, qint16 pin, qint16 status);

struct IpOnly { // no argument besides the IP box
    IpMember member;
};
struct Text { // the value control's text, unchanged
    TextMember member;
};
struct Position { // the chosen item's position from 0, -1 when none is chosen
    Int16Member member;
};
struct PositionAsText { // the same position written as decimal text
    TextMember member;
};
struct Number { // the leading number of the text, halves to the even neighbour; must fit 16 bits
    Int16Member member;
};
struct PinAndStatus { // positions of the row's first list (pin) and second list (status)
    PinStatusMember member;
};
using Action = std::variant<IpOnly, Text, Position, PositionAsText, Number, PinAndStatus>;

// One member of the button array `Command1`.
struct Button {
    int index;
    Action action;
};

// --- Setting rows ---------------------------------------------------------------------------------------

// Where a row stands: one of the first three tabs or one of the two frames of the last tab.
enum class Page { Network, Serial, Outbound, OnTheFlyFrame, ModemFrame };

// A value control by its object name. Names beginning with "cbo" are choose-only lists of `values`; the
// others are text boxes showing the first of `values` (or nothing).
struct ValueControl {
    const char *name = nullptr;
    QStringList values;
};

enum class RowExtra {
    None,
    Masked,         // the text box hides what is typed (a password)
    BitmaskBoxes,   // the DSR and CTS check boxes stand under the row
    SeparatorAbove, // an etched line stands above the row
};

struct SettingRow {
    Page page;
    const char *caption;
    ValueControl value;
    Button get;
    Button set;
    const char *note = nullptr; // nullptr: the row has none
    RowExtra extra = RowExtra::None;
    ValueControl second = {}; // a second list beside the first (the I/O pin's status)
};

const std::vector<SettingRow> &settingRows();

// --- The connection buttons under the modem frame -----------------------------------------------------

struct ConnectionButton {
    const char *caption;
    Button button;
    const char *valueControl = nullptr; // where a Text argument comes from
};

inline constexpr const char *EstablishConnectionCaption = "Establish Connection:";
inline constexpr const char *EstablishConnectionControl = "txtEstablishConnectionID";

const std::vector<ConnectionButton> &connectionButtons();

constexpr int Command1Count = 99;

// --- Plain commands: the button array `Command2` on the "Commands" tab -----------------------------------

struct PlainCommandInputs {
    QString ip;            // the IP box
    QString loginPassword; // the login password box
    QString mac;           // txtAssignMAC_Address
    QString newIP;         // txtAssignNewIP
};

struct PlainCommand {
    const char *caption;
    void (*run)(ucVaro &varo, const PlainCommandInputs &inputs);
};

// In index order.
const std::vector<PlainCommand> &plainCommands();

constexpr int AssignCommandIndex = 8; // the MAC and new-IP boxes stand beside this button

} // namespace tester
