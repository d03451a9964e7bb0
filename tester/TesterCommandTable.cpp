/*
 * Builds the three tables from which the tester window makes its buttons and value controls. A
 * button's action holds a member pointer and the kind of argument it takes; on a press the window
 * reads that argument from the bound control and calls the member. Setting rows and connection
 * buttons share one run of indexes, 0 to 98, while a plain command's index is its place in its
 * list. Each table is built on the first call of its function and stays unchanged afterwards.
 */
#include "TesterCommandTable.h"

namespace tester {
namespace {

// Shorthands that keep each table row on one or two lines.
Button get(int index, IpMember member)
{
    // Serves more than reads: Close Connection and Abort Connection use it too, because they need
    // nothing but the address.
    return {index, IpOnly{member}};
}
// Passes what was typed without any check here. Ports go this way rather than through number(),
// whose 16-bit signed limit would refuse a port such as 40000.
Button text(int index, TextMember member)
{
    return {index, Text{member}};
}
// The place in the list is the value sent, and the digits in the item's text are not read. With
// nothing chosen the place is -1, and the window passes that on as it is.
Button position(int index, Int16Member member)
{
    return {index, Position{member}};
}
// For a member that takes its list value as a string: choosing "1 - Port 65535" passes "1", not
// "65535".
Button positionAsText(int index, TextMember member)
{
    return {index, PositionAsText{member}};
}
// A typed value outside -32768 to 32767 makes the window log a message and send nothing, not even
// the login. Narrower ranges such as 0-255 appear in the row's note, and the window does not test
// them before the call.
Button number(int index, Int16Member member)
{
    return {index, Number{member}};
}

// The name must not begin with "cbo", or the window would build a drop-down list instead of a text
// box.
ValueControl box(const char *name, const QString &initialText = {})
{
    // An empty list of values makes the box open blank, since the window asks for the first value
    // and gets an empty string when there is none.
    return {name, initialText.isEmpty() ? QStringList{} : QStringList{initialText}};
}
// The name must begin with "cbo". Otherwise the window makes a text box, and a button that wants a
// position from it throws std::logic_error.
ValueControl list(const char *name, const QStringList &items)
{
    return {name, items};
}

// In this and the lists below, order is meaning: an item's place must equal the number it starts
// with. Add new items at the end, since one put in the middle would shift the values sent for
// those after it.
const QStringList DisabledEnabled{"0 - Disabled", "1 - Enabled"};
const QStringList NoYes{"0 - No", "1 - Yes"};
const QStringList TransportProtocols{"0 - UDP", "1 - TCP"};
const QStringList RoutingModes{"0 - Server (Slave)", "1 - Server / Client (Master)", "2 - Client Only"};
const QStringList FlowControls{"0 - Disabled or remote", "1 - Local"};
// Not sorted by speed, and it must stay so: 150bps stands at place 8 and is sent as 8. Sorted, it
// would move to place 0 and be sent as the value for 1200bps.
const QStringList Baudrates{"0 - 1200bps",  "1 - 2400bps",  "2 - 4800bps",  "3 - 9600bps",
                            "4 - 19200bps", "5 - 38400bps", "6 - 57600bps", "7 - 115200bps",
                            "8 - 150bps",   "9 - 300bps",   "10 - 600bps",  "11 - 28800bps"};
const QStringList Parities{"0 - None", "1 - Even", "2 - Odd", "3 - Mark", "4 - Space"};
// Choosing 8 bits sends 1, not 8.
const QStringList DataBits{"0 - 7 bits", "1 - 8 bits"};
// Here the place is the pin number itself, so the list has to start at "0" and leave no gap.
const QStringList IoPins{"0", "1", "2", "3", "4", "5", "6", "7", "8"};
// High is 0 and Low is 1, the reverse of what one might expect.
const QStringList IoPinStates{"0 -High", "1 - Low"};

// Notes are for the reader alone: the window shows them beside the row and does not check their
// conditions before it sends a write.
const char *const NeedReboot = "(need reboot)";
const char *const NeedRebootRoutingClient = "(need reboot, RM=1/2)";

// Rows appear on their page in table order, which is also the Tab key's order. The index is
// written out because it, not the place in the table, ties a button to its action: the I/O pin row
// has 94 and 95 yet stands before the rows with 86 to 93. Each index may occur once, or the later
// button would take over the earlier one's action. The window also picks out the password read by
// its index, to mask the result in the log, so renumbering that button needs a matching change
// there.
std::vector<SettingRow> makeSettingRows()
{
    using P = Page;
    using V = ucVaro;
    // Fields run: page, caption, value control, G button, S button, note, extra, second list.
    // Masked and BitmaskBoxes need a text box as the value control, and a row with a second
    // control needs a list as its first. The window keeps one set of bitmask boxes for the
    // on-the-fly frame and one for the tabs, so neither place can hold two such rows.
    return {
        // Tab "Network Settings"
        {P::Network, "Owner Name:", box("txtOwnerName"), get(0, &V::G_OwerName), text(1, &V::S_OwerName),
         "(0~8 characters)"},
        {P::Network, "Device Name:", box("txtDeviceName"), get(2, &V::G_DeviceName), text(3, &V::S_DeviceName),
         "(0~8 characters)"},
        {P::Network, "MAC Address:", box("txtMAC_Address"), get(4, &V::G_MAC_Address), text(5, &V::S_MAC_Address),
         NeedReboot},
        {P::Network, "DHCP:", list("cboDHCP", DisabledEnabled), get(6, &V::G_DHCP), position(7, &V::S_DHCP),
         NeedReboot},
        {P::Network, "IP-address:", box("txtIPAddress", DefaultDeviceAddress), get(8, &V::G_IP_Address),
         text(9, &V::S_IP_Address), "(need reboot, DHCP=0)"},
        {P::Network, "Port", box("txtPort", "1001"), get(10, &V::G_Port), text(11, &V::S_Port), NeedReboot},
        {P::Network, "Transport Protocol:", list("cboTransportProtocol", TransportProtocols),
         get(12, &V::G_TransportProtocol), position(13, &V::S_TransportProtocol), NeedReboot},
        {P::Network, "Broadcast UDP:", list("cboBroadcastUDP", {"0 - Reject", "1 - Accept"}),
         get(14, &V::G_BroadcastUDP), position(15, &V::S_BroadcastUDP), "(need reboot, TP=UDP)"},
        {P::Network, "Inband Commands:", list("cboInbandCommands", DisabledEnabled), get(16, &V::G_InbandCommands),
         position(17, &V::S_InbandCommands), "(need reboot, TP=TCP)"},
        {P::Network, "Data Login:", list("cboDataLogin", DisabledEnabled), get(18, &V::G_DataLogin),
         position(19, &V::S_DataLogin), "(need reboot, TP=TCP)"},
        {P::Network, "Connection Timeout (min):", box("txtConnectionTimeout"), get(20, &V::G_ConnectionTimeout),
         number(21, &V::S_ConnectionTimeout), NeedReboot},
        {P::Network, "Routing Mode:", list("cboRoutingMode", RoutingModes), get(22, &V::G_RoutingMode),
         position(23, &V::S_RoutingMode), NeedReboot},
        {P::Network, "Connection Mode:",
         list("cboConnectionMode", {"0 - Immediately (on powerup)", "1 - On data Or command", "2 - On command only",
                                    "3 - On command or DSR=HIGH"}),
         get(24, &V::G_ConnectionMode), position(25, &V::S_ConnectionMode), NeedRebootRoutingClient},
        {P::Network, "Relaymate Login:", list("cboRelaymateLogin", DisabledEnabled), get(26, &V::G_RelaymateLogin),
         position(27, &V::S_RelaymateLogin), NeedReboot},
        {P::Network, "Destination IP-address:", box("txtDesIP", DefaultDeviceAddress), get(28, &V::G_DestinationIP),
         text(29, &V::S_DestinationIP), NeedRebootRoutingClient},
        {P::Network, "Destination Port:", box("txtDesPort", "1001"), get(30, &V::G_DestinationPort),
         text(31, &V::S_DestinationPort), NeedRebootRoutingClient},
        {P::Network, "Gateway IP-address:", box("txtGatewayIP", "127.0.0.1"), get(32, &V::G_GetewayIP),
         text(33, &V::S_GetewayIP), NeedRebootRoutingClient},
        {P::Network, "Subnet mask:", box("txtSubnetMask", "0.0.0.0"), get(34, &V::G_Netmask), text(35, &V::S_Netmask),
         NeedRebootRoutingClient},
        {P::Network,
         "Notification Destination:", list("cboNotificationDestination", {"0 - Last port", "1 - Port 65535"}),
         get(36, &V::G_NotificationDestination), positionAsText(37, &V::S_NotificationDestination), NeedReboot},
        {P::Network, "Password:", box("txtPassword"), get(38, &V::G_Pasword), text(39, &V::S_Password), nullptr,
         RowExtra::Masked},

        // Tab "Setial Settings"
        {P::Serial,
         "Serial Interface:", list("cboSerialInterface", {"0 - Full-duplex", "1 - Half-duplex", "2 - Automatic"}),
         get(40, &V::G_SerialInterface), position(41, &V::S_SerialInterface), NeedReboot},
        {P::Serial, "Flow Control:", list("cboFlowControl", FlowControls), get(42, &V::G_FlowControl),
         position(43, &V::S_FlowControl), "(need reboot, SI=0)"},
        {P::Serial, "DTR Mode:", list("cboDTR_Mode", {"0 - Idle or remote", "1 - Indicate connection status"}),
         get(44, &V::G_DTR_Mode), position(45, &V::S_DTR_Mode), NeedReboot},
        {P::Serial, "Baudrate:", list("cboBaudrate", Baudrates), get(46, &V::G_Baudrate), position(47, &V::S_Baudrate),
         NeedReboot},
        {P::Serial, "Parity:", list("cboParity", Parities), get(48, &V::G_Parity), position(49, &V::S_Parity),
         NeedReboot},
        {P::Serial, "Data Bits:", list("cboDataBits", DataBits), get(50, &V::G_Bits), position(51, &V::S_Bits),
         NeedReboot},
        {P::Serial,
         "Soft Entry:", list("cboSoftEntry", {"0 - Disabled", "1 - Enabled (option 1)", "2 - Enabled (option 2)"}),
         get(52, &V::G_SoftEntry), position(53, &V::S_SoftEntry), NeedReboot},
        {P::Serial, "On-the-Fly:", list("cboOnTheFly", DisabledEnabled), get(54, &V::G_OnTheFly),
         position(55, &V::S_OnTheFly), NeedReboot},
        {P::Serial, "Password for On-the-Fly:", list("cboOnTheFlyPassword", DisabledEnabled),
         get(56, &V::G_OnTheFlyPassword), position(57, &V::S_OnTheFlyPassword), "(need reboot, RC=1)"},
        {P::Serial, "Notification Bitmask:", box("txtNotificationBitmask", "0"), get(58, &V::G_NotificationBitmask),
         number(59, &V::S_NotificationBitmask), NeedReboot, RowExtra::BitmaskBoxes},

        // Tab "Outbound packets"
        {P::Outbound, "Maximum Packet Length:", box("txtMaximumPacketLength", "255"),
         get(60, &V::G_MaximumPacketLength), number(61, &V::S_MaximumPacketLength), "(need reboot, 1-255, TP=0)"},
        {P::Outbound, "Maximum Intercharacter Delay:", box("txtMaximumIntercharacterDelay", "1"),
         get(62, &V::G_MaximumIntercharacterDelay), number(63, &V::S_MaximumIntercharacterDelay),
         "(need reboot, 0-255)"},
        {P::Outbound, "Start On Any Character:", list("cboStartOnAnyCharacter", NoYes),
         get(64, &V::G_StartOnAnyCharacter), position(65, &V::S_StartOnAnyCharacter), NeedReboot},
        {P::Outbound, "Use Start Character:", list("cboUseStartCharacter", NoYes), get(66, &V::G_UseStartCharacter),
         position(67, &V::S_UseStartCharacter), "(need reboot, SA=0)"},
        {P::Outbound, "Start Character Code:", box("txtStartCharacterCode", "0"), get(68, &V::G_StartCharacterCode),
         number(69, &V::S_StartCharacterCode), "(need reboot, 0-255, SA=0, F1=1)"},
        {P::Outbound, "Use Stop Character:", list("cboUseStopCharacter", NoYes), get(70, &V::G_UseStopCharacter),
         position(71, &V::S_UseStopCharacter), NeedReboot},
        {P::Outbound, "Stop Character Code:", box("txtStopCharacterCode", "0"), get(72, &V::G_StopCharacterCode),
         number(73, &V::S_StopCharacterCode), "(need reboot, 0-255, U1=1)"},
        {P::Outbound, "Number Of Post Characters:", box("txtNumberOfPostCharacters", "0"),
         get(74, &V::G_NumberOfPostCharacters), number(75, &V::S_NumberOfPostCharacters), "(need reboot, 0-15, U1=1)"},

        // Frame "On-the-fly (network-side)": "G" reads the stored setting, "S" acts at once.
        {P::OnTheFlyFrame, "Flow Control:", list("cboFlowControl_P", FlowControls), get(76, &V::G_FlowControl),
         position(77, &V::P_FlowControl)},
        {P::OnTheFlyFrame, "Baudrate:", list("cboBaudrate_P", Baudrates), get(78, &V::G_Baudrate),
         position(79, &V::P_Baudrate)},
        {P::OnTheFlyFrame, "Parity:", list("cboParity_P", Parities), get(80, &V::G_Parity), position(81, &V::P_Parity)},
        {P::OnTheFlyFrame, "Data Bits:", list("cboDataBits_P", DataBits), get(82, &V::G_Bits),
         position(83, &V::P_Bits)},
        {P::OnTheFlyFrame, "Notification Bitmask:", box("txtNotificationBitmask_P", "0"),
         get(84, &V::G_NotificationBitmask), number(85, &V::P_NotificationBitmask), nullptr, RowExtra::BitmaskBoxes},
        {P::OnTheFlyFrame,
         "I/O Pin Status:",
         list("cboIO_PinNum", IoPins),
         position(94, &V::P_IO_G_Status),
         {95, PinAndStatus{&V::P_IO_S_Status}},
         nullptr,
         RowExtra::SeparatorAbove,
         list("cboIO_PinStatus", IoPinStates)},

        // Frame "Modem (serial-side)"
        {P::ModemFrame, "Transport Protocol:", list("cboTransportProtocol_P", TransportProtocols),
         get(86, &V::G_TransportProtocol), position(87, &V::P_TransportProtocol)},
        {P::ModemFrame, "Routing Mode:", list("cboRoutingMode_P", RoutingModes), get(88, &V::G_RoutingMode),
         position(89, &V::P_RoutingMode)},
        {P::ModemFrame, "Destination IP-address:", box("txtDesIP_P", DefaultDeviceAddress),
         get(90, &V::G_DestinationIP), text(91, &V::P_DestinationIP), "(RM=1/2)"},
        {P::ModemFrame, "Destination Port:", box("txtDesPort_P", "1001"), get(92, &V::G_DestinationPort),
         text(93, &V::P_DestinationPort), "(RM=1/2)"},
    };
}

} // namespace

const std::vector<SettingRow> &settingRows()
{
    // Built on first use, when the lists above are ready. A call from another file's static
    // initialisation could come too early and copy lists that are not yet filled.
    static const std::vector<SettingRow> rows = makeSettingRows();
    return rows;
}

const std::vector<ConnectionButton> &connectionButtons()
{
    // Indexes go on from the setting rows, and the last, 98, is Command1Count - 1; a new button
    // needs that constant raised. A text() button must name its control, because reading from none
    // throws. That control has to exist before the buttons are made, as the window looks it up by
    // name at that moment.
    static const std::vector<ConnectionButton> buttons{
        {"Establish Connection", text(96, &ucVaro::P_EstablishConnection), EstablishConnectionControl},
        {" Close Connection", get(97, &ucVaro::P_CloseConnection)},
        {"Abort Connection", get(98, &ucVaro::P_AbortConnection)},
    };
    return buttons;
}

const std::vector<PlainCommand> &plainCommands()
{
    using In = PlainCommandInputs;
    // Order matters: Assign stands at place 8, which AssignCommandIndex repeats so that the MAC
    // and new-IP boxes land beside it. An entry inserted before it needs that constant changed as
    // well. The lambdas capture nothing, as they must to convert to the plain function pointer in
    // PlainCommand; whatever they need comes in through the inputs. Unlike the setting buttons,
    // these run without a login sent first, so the user presses Login where a command needs one.
    static const std::vector<PlainCommand> commands{
        {"Login", [](ucVaro &v, const In &in) { v.C_Login(in.ip, in.loginPassword); }},
        {"Logout", [](ucVaro &v, const In &in) { v.C_Logout(in.ip); }},
        {"Reboot", [](ucVaro &v, const In &in) { v.C_Reboot(in.ip); }},
        {"Initialize", [](ucVaro &v, const In &in) { v.C_Initialize(in.ip); }},
        // The broadcast default, so that every device on the subnet answers.
        {"Echo", [](ucVaro &v, const In &) { v.C_Echo(); }},
        {"Status", [](ucVaro &v, const In &in) { v.C_Status(in.ip); }},
        {"Buzz", [](ucVaro &v, const In &in) { v.C_Buzz(in.ip); }},
        {"Reset Overflow Flags", [](ucVaro &v, const In &in) { v.C_ResetOverflowFlags(in.ip); }},
        {"Assign IP-address ",
         [](ucVaro &v, const In &in) { v.C_AssignIP_Address(in.mac, in.newIP, in.loginPassword); }},
        // By MAC address, whatever the IP box says.
        {"Select In Broadcast Mode", [](ucVaro &v, const In &in) { v.C_SelectInBroadcastMode(in.mac); }},
        {"Get Firmware Version", [](ucVaro &v, const In &in) { v.C_FirmwareVersion(in.ip); }},
        {" Jump To Bootpad", [](ucVaro &v, const In &in) { v.C_JumpToBootpad(in.ip); }},
    };
    return commands;
}

} // namespace tester
